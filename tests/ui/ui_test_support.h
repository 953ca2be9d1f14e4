#pragma once
// What the user-interface tests share: the recorded error boxes and a way to
// let queued work run.
#include <string>
#include <vector>

#include "ui/application.h"

struct RecordedBox {
    std::string Text;
    std::string Caption;
};

// Every error box shown since the last clear.
std::vector<RecordedBox>& RecordedBoxes();
// Sends error boxes to RecordedBoxes() instead of the screen.
void RecordBoxes();
// Runs the events that are waiting, including queued reports.
void DrainEvents();
