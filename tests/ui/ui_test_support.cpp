/*
 * Collects the application's error boxes in one shared list and runs waiting events in three
 * passes, since handling one may queue another.
 */
#include "ui_test_support.h"

#include <QCoreApplication>

std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

void DrainEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void RecordBoxes() {
    TApplication::SetMessageBoxHook([](const std::string& text, const std::string& caption) {
        RecordedBoxes().push_back({text, caption});
    });
}
