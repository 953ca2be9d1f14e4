// The main menu's items and the picture dialog.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "platform/rtl/exceptions.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menus.h"
#include "ui_test_support.h"

namespace {

// Drives menu items and the picture dialog without a user. MenuForm builds a small menu whose
// handler counts clicks and notes the item's mark at that moment, so tests can tell whether the
// mark changed before or after the handler ran. The dialog tests install an override that Execute
// calls with the prepared QFileDialog, and its return value stands for accepting or cancelling.
// Recorded message boxes and that override are shared between tests, so they are cleared around
// each use.
struct MenuForm : TForm {
    int clicks = 0;
    std::vector<bool> checkedDuringClick;
    bool fail = false;
    bool abort = false;
    MenuForm() {
        // Must come before ReadLayoutText, which looks up the name in OnClick and fails on an
        // unknown method.
        RegisterMethod("ItemClick", [this](TPersistent* sender) {
            ++clicks;
            checkedDuringClick.push_back(static_cast<TMenuItem*>(sender)->Checked());
            // Thrown after the click is recorded, so a failing handler still leaves its trace.
            if (fail)
                throw EInvalidOperation("Handler failed");
        });
        // Menu names Bar before Bar is declared, so the reference can be settled only once the
        // children exist.
        ReadLayoutText(R"(object F: TForm
  Menu = Bar
  object Bar: TMainMenu
    object Top1: TMenuItem
      Caption = 'Abrir'
      object Item1: TMenuItem
        AutoCheck = True
        Caption = 'Imagem'
        OnClick = ItemClick
      end
      object Plain1: TMenuItem
        Caption = 'Plain'
        Checked = True
        OnClick = ItemClick
      end
    end
    object TMenuItem
    end
  end
end)");
    }
};

} // namespace

TEST(MainMenu, AutoCheckTogglesBeforeTheHandlerEveryTime) {
    MenuForm form;
    auto* item = form.Required<TMenuItem>("Item1");
    item->Action()->trigger(); // as the user's choice arrives
    item->Action()->trigger();
    item->Click();
    // The item starts unchecked, so three clicks show true, false, true. A checkable QAction flips
    // itself when triggered, while Click comes from code; both routes must flip the mark exactly
    // once.
    EXPECT_EQ(form.checkedDuringClick, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(item->Action()->isChecked());
}

// Qt flips a checkable action on every trigger, so the item has to undo that. The component and
// the action are both compared because each could hold a different mark.
TEST(MainMenu, ACheckedItemWithoutAutoCheckKeepsItsMark) {
    MenuForm form;
    auto* plain = form.Required<TMenuItem>("Plain1");
    plain->Action()->trigger();
    EXPECT_TRUE(plain->Checked());
    EXPECT_TRUE(plain->Action()->isChecked());
}

TEST(MainMenu, TheMarkTogglesEvenWhenTheHandlerFails) {
    RecordedBoxes().clear();
    MenuForm form;
    form.fail = true;
    auto* item = form.Required<TMenuItem>("Item1");
    item->Action()->trigger();
    EXPECT_TRUE(item->Checked());
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    // The handler's message has no full stop; the box adds it. The exception does not reach the
    // caller of trigger.
    EXPECT_EQ(RecordedBoxes()[0].Text, "Handler failed.");
}

TEST(MainMenu, AnAbortLeavesTheCommandSilently) {
    RecordedBoxes().clear();
    MenuForm form;
    form.abort = true;
    form.Required<TMenuItem>("Item1")->Action()->trigger();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST(MainMenu, BarHoldsTheDropDownAndTheEmptyEntry) {
    MenuForm form;
    auto* bar = form.Required<TMainMenu>("Bar");
    // The nameless item counts as an entry beside Top1. Having no children, it gets no drop-down.
    ASSERT_EQ(bar->Items().size(), 2u);
    EXPECT_EQ(bar->Bar()->actions().size(), 2);
    EXPECT_EQ(bar->Items()[0]->SubMenu()->actions().size(), 2);
    EXPECT_EQ(bar->Items()[1]->Caption(), "");
    EXPECT_EQ(bar->Items()[1]->SubMenu(), nullptr);
    bar->Items()[1]->Action()->trigger(); // does nothing
    EXPECT_EQ(form.clicks, 0);
    EXPECT_EQ(form.Menu(), bar);
    EXPECT_EQ(bar->Bar()->parentWidget(), form.Window());
}

// A filter is a row of description and mask pairs split by bars. Semicolons between masks become
// the spaces Qt expects, and a trailing bar adds no empty entry.
TEST(PictureDialogFilter, BecomesQtNameFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"Bitmaps (*.bmp)|*.bmp", {"Bitmaps (*.bmp)"}},
        {"All (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp",
         {"All (*.jpg *.bmp)", "JPEG Image File (*.jpg)", "Bitmaps (*.bmp)"}},
        // A description that does not show its masks gets them added.
        {"Pictures|*.a;*.b|", {"Pictures (*.a *.b)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterToNameFilters(c.filter), c.expected) << c.filter;
}

class PictureDialogTest : public ::testing::Test {
  protected:
    // The override is static and its lambdas refer to a test's locals, so it must not outlive the
    // test.
    void TearDown() override { TOpenPictureDialog::SetExecuteOverride({}); }
};

// What the user types into the name box.
void TypeName(QFileDialog& d, const QString& name) {
    // This is the object name inside Qt's own dialog, so the lookup works only while the native
    // dialog is off.
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

TEST_F(PictureDialogTest, OpensOnTheFirstFilterAndRemembersTheLastName) {
    QTemporaryDir folder;
    QString typed = folder.path() + "/photo.PNG"; // does not exist
    TOpenPictureDialog dialog;
    dialog.SetFilter("All (*.x;*.y)|*.x;*.y|X files (*.x)|*.x|Y files (*.y)|*.y");
    QString offeredFilter;
    QStringList offeredFiles;
    bool nativeOff = false;
    TOpenPictureDialog::SetExecuteOverride([&](TOpenPictureDialog&, QFileDialog& d) {
        // Read before anything is typed, so these hold what the dialog offered and not what the
        // user chose.
        offeredFilter = d.selectedNameFilter();
        offeredFiles = d.selectedFiles();
        nativeOff = d.testOption(QFileDialog::DontUseNativeDialog);
        // Any typed name is taken, whether it exists or not.
        TypeName(d, typed);
        d.selectNameFilter("Y files (*.y)");
        return true;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(offeredFilter, "All (*.x *.y)");
    EXPECT_TRUE(nativeOff);
    EXPECT_EQ(dialog.FileName(), typed.toStdString());
    // Filter indexes count from 1: the Y files pair is the third.
    EXPECT_EQ(dialog.FilterIndex(), 3);

    // The same override runs again and overwrites the offered values, which now come from the
    // first run's choice.
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(offeredFilter, "Y files (*.y)");
    ASSERT_FALSE(offeredFiles.isEmpty());
    EXPECT_EQ(offeredFiles.first(), typed);
}

TEST_F(PictureDialogTest, CancelKeepsTheNameAndSaysFalse) {
    TOpenPictureDialog dialog;
    dialog.SetFileName("/tmp/kept.bmp");
    TOpenPictureDialog::SetExecuteOverride([](TOpenPictureDialog&, QFileDialog& d) {
        TypeName(d, "/tmp/other.bmp");
        return false;
    });
    // A name was typed, but a cancelled dialog must not copy it back.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/kept.bmp");
}
