#include "ui/folder_step_input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "ui/application.h"
#include "ui/form.h"

std::optional<FolderStep> FolderStepForKey(int key, Qt::KeyboardModifiers modifiers) {
    // The number pad's keys carry a modifier of their own.
    if (modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        return FolderStep::Next;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
        return FolderStep::Previous;
    case Qt::Key_Home:
        return FolderStep::First;
    case Qt::Key_End:
        return FolderStep::Last;
    default:
        return std::nullopt;
    }
}

int WheelNotches::Add(int angleDelta) {
    constexpr int kNotch = 120;
    // A turn back the other way starts afresh rather than paying off what
    // was left of the last direction.
    if ((FPartial > 0 && angleDelta < 0) || (FPartial < 0 && angleDelta > 0))
        FPartial = 0;
    FPartial += angleDelta;
    int notches = FPartial / kNotch;
    FPartial -= notches * kNotch;
    return notches;
}

namespace {

class FolderStepFilter : public QObject {
  public:
    FolderStepFilter(TForm& form, std::function<void(FolderStep)> command)
        : QObject(form.Window()), FForm(form), FCommand(std::move(command)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Keys once they reach the window itself: a control that takes them
        // (the menu bar while it is open) keeps them.
        if (event->type() == QEvent::KeyPress && watched == FForm.Window()) {
            auto* key = static_cast<QKeyEvent*>(event);
            std::optional<FolderStep> step = FolderStepForKey(key->key(), key->modifiers());
            if (!step)
                return false;
            Run(*step, 1);
            return true;
        }
        // The wheel over any part of the window, wherever it was sent first.
        if (event->type() == QEvent::Wheel && IsInForm(watched)) {
            int notches = FNotches.Add(static_cast<QWheelEvent*>(event)->angleDelta().y());
            Run(notches > 0 ? FolderStep::Previous : FolderStep::Next, std::abs(notches));
            return true;
        }
        return false;
    }

  private:
    bool IsInForm(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == FForm.Window();
    }

    void Run(FolderStep step, int times) {
        for (int i = 0; i < times; ++i) {
            try {
                FCommand(step);
            } catch (...) {
                if (Application)
                    Application->HandleException(&FForm);
                return;
            }
        }
    }

    TForm& FForm;
    std::function<void(FolderStep)> FCommand;
    WheelNotches FNotches;
};

} // namespace

void AcceptFolderSteps(TForm& form, std::function<void(FolderStep step)> command) {
    // On the application, so that it sees a wheel event at the control it is
    // sent to; it goes with the form's window.
    QCoreApplication::instance()->installEventFilter(new FolderStepFilter(form, std::move(command)));
}
