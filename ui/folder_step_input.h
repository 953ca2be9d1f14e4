#pragma once
// The keys and the mouse wheel that move a form through a folder of pictures.
#include <QtCore/qnamespace.h>
#include <functional>
#include <optional>

class TForm;

enum class FolderStep { Next, Previous, First, Last };

// The step a key asks for: Right, Down, Page Down and Space the next picture,
// Left, Up, Page Up and Backspace the previous one, Home the first and End the
// last. Keys held with Ctrl, Alt, Shift or Meta ask for nothing: those
// belong to the menu and the window system.
std::optional<FolderStep> FolderStepForKey(int key, Qt::KeyboardModifiers modifiers);

// Adds up a wheel's turning: one step per notch (120 eighths of a degree),
// however finely a touchpad or a free-spinning wheel divides it.
class WheelNotches {
  public:
    // The whole notches this turn completes: positive away from the user
    // (towards the previous picture), negative towards the user.
    int Add(int angleDelta);

  private:
    int FPartial = 0;
};

// Makes the form answer those keys and its mouse wheel with `command`. The
// command runs as a menu command does: an exception it raises is reported
// and the loop carries on.
void AcceptFolderSteps(TForm& form, std::function<void(FolderStep step)> command);
