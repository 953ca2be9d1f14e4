// Modal showing: the default button and Enter, Esc without a cancel button,
// the close box, and where the window appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "ui/form.h"
#include "ui/std_controls.h"
#include "ui_test_support.h"

namespace {

// Runs forms modally from a single thread. ShowModal does not return until the form closes, so
// each test first queues its steps with Later, and they run inside the modal loop. A step must end
// by closing the form, here through OKButton, whose ModalResult of 1 is mrOk, or through the
// window's close box; otherwise the test would hang.
const char* const kDialog = R"(object D: TForm
  BorderStyle = bsDialog
  Position = poScreenCenter
  Caption = 'Dialog'
  ClientWidth = 300
  ClientHeight = 200
  object Note: TLabel
    Left = 8
    Top = 8
    Caption = 'Hello'
  end
  object OKButton: TButton
    Left = 111
    Top = 160
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
end)";

// A key as the user types it: to the focused control, or to the window when
// the platform gives no focus (the off-screen one activates nothing).
void PressKey(TForm& form, int key) {
    QWidget* target = QApplication::focusWidget();
    // Focus may still belong to another window, and a key sent there would not reach this form.
    if (!target || target->window() != form.Window())
        target = form.Window();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is fine.
    QApplication::sendEvent(target, &press);
}

// Runs steps one after the other from inside the modal loop.
void Later(std::function<void()> step) {
    // A zero timer fires only when an event loop runs, so the step waits for ShowModal.
    QTimer::singleShot(0, std::move(step));
}

} // namespace

TEST(ModalForm, EnterClosesWithTheDefaultButtonEscDoesNothing) {
    TForm form;
    form.ReadLayoutText(kDialog);
    bool stillOpenAfterEsc = false;
    Later([&] {
        PressKey(form, Qt::Key_Escape);
        // Lets any close that Esc had queued take effect before the form is checked.
        DrainEvents();
        stillOpenAfterEsc = form.Showing() && form.Modal();
        PressKey(form, Qt::Key_Return);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_TRUE(stillOpenAfterEsc);
    EXPECT_FALSE(form.Showing());
}

TEST(ModalForm, CloseBoxGivesCancelAndTheFormCanBeShownAgain) {
    TForm form;
    form.ReadLayoutText(kDialog);
    Later([&] { form.Window()->close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // The second run must start with a fresh result, not the cancel left by the first.
    Later([&] { form.Required<TButton>("OKButton")->Click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(ModalForm, CentredTheFirstTimeThenKeepsItsPlace) {
    TForm form;
    form.ReadLayoutText(kDialog);
    QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint first;
    Later([&] {
        first = form.Window()->pos();
        // Moved away from the centre, so centring again on the second showing would be noticed.
        form.Window()->move(first + QPoint(37, 21));
        form.Required<TButton>("OKButton")->Click();
    });
    form.ShowModal();
    EXPECT_EQ(first.x(), work.left() + (work.width() - form.Window()->width()) / 2);
    EXPECT_EQ(first.y(), work.top() + (work.height() - form.Window()->height()) / 2);
    QPoint second;
    Later([&] {
        second = form.Window()->pos();
        form.Required<TButton>("OKButton")->Click();
    });
    form.ShowModal();
    EXPECT_EQ(second, first + QPoint(37, 21));
}

TEST(ModalForm, OtherWindowsAreBlockedWhileItIsUp) {
    TForm main;
    main.ReadLayoutText("object M: TForm\n  ClientWidth = 100\n  ClientHeight = 100\nend");
    main.Show();
    TForm dialog;
    dialog.ReadLayoutText(kDialog);
    bool blocked = false;
    Later([&] {
        // Asked inside the loop, since the dialog is no longer the active modal window once
        // ShowModal returns.
        blocked = QApplication::activeModalWidget() == dialog.Window();
        dialog.Required<TButton>("OKButton")->Click();
    });
    dialog.ShowModal();
    EXPECT_TRUE(blocked);
    main.Hide();
}
