#pragma once
// The picture-open dialog: Qt's own file dialog (not the desktop's), so that
// it can carry a picture pane, with the filter of the registered picture kinds.
#include <QStringList>
#include <functional>
#include <string>

#include "ui/controls.h"

class QFileDialog;

// "Desc|mask;mask|Desc|mask" as Qt's name filters "Desc (mask mask)".
QStringList FilterToNameFilters(const std::string& filter);

class TOpenPictureDialog : public TComponent {
  public:
    TOpenPictureDialog();
    const char* ClassName() const override { return "TOpenPictureDialog"; }

    const std::string& Filter() const { return FFilter; }
    void SetFilter(std::string filter) { FFilter = std::move(filter); }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int index) { FFilterIndex = index; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string name) { FFileName = std::move(name); }
    const std::string& InitialDir() const { return FInitialDir; }
    const std::string& Title() const { return FTitle; }

    // Shows the dialog, owned by the active window, and waits. True when the
    // user confirmed a name; the name and the chosen filter are kept for next time.
    bool Execute();

    // Replaces the user: gets the dialog before it is shown and answers in
    // place of it (true = confirmed). Tests set it; empty means a real dialog.
    using ExecuteOverride = std::function<bool(TOpenPictureDialog& self, QFileDialog& dialog)>;
    static void SetExecuteOverride(ExecuteOverride hook);

    void SetProperty(const std::string& name, const TPropertyValue& value) override;

  private:
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FFileName;
    std::string FInitialDir;
    std::string FTitle;
};
