#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include "picture/file_formats.h"
#include "picture/graphic.h"
#include "ui/dialogs_picture_pane.h"

namespace {

TOpenPictureDialog::ExecuteOverride& Override() {
    static TOpenPictureDialog::ExecuteOverride hook;
    return hook;
}

std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

// The detail view's Size, Type and Date columns as wide as their texts, so
// that none is cut short, and the dialog wider by what they take beyond the
// toolkit's guess; the name takes the width that is left.
void FitDetailColumns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>("treeView");
    if (!details)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    const int extra = 24 * details->fontMetrics().averageCharWidth();
    dialog.resize(dialog.width() + extra, dialog.height());
}

} // namespace

QStringList FilterToNameFilters(const std::string& filter) {
    QStringList result;
    std::vector<std::string> parts = SplitBars(filter);
    // A trailing bar ends the last pair; it does not start a new one.
    if (!parts.empty() && parts.back().empty() && parts.size() % 2 == 1)
        parts.pop_back();
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString description = QString::fromStdString(parts[i]);
        QString masks = QString::fromStdString(parts[i + 1]);
        QString spaced = masks.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt reads the masks from the last parentheses; a description that
        // already shows its masks gets them in Qt's spelling instead.
        QString shown = QStringLiteral("(") + masks + QStringLiteral(")");
        if (description.endsWith(shown))
            description.chop(shown.size());
        else
            description += QLatin1Char(' ');
        result << description + QStringLiteral("(") + spaced + QStringLiteral(")");
    }
    return result;
}

TOpenPictureDialog::TOpenPictureDialog() : FFilter(GraphicFilter(TGraphic::StaticClass())) {}

void TOpenPictureDialog::SetExecuteOverride(ExecuteOverride hook) {
    Override() = std::move(hook);
}

bool TOpenPictureDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::AnyFile); // any typed name is accepted, existing or not
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!FTitle.empty())
        dialog.setWindowTitle(QString::fromStdString(FTitle));
    QStringList filters = FilterToNameFilters(FFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = std::clamp(FFilterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    TPicturePane* pane = AttachPicturePane(dialog);
    FitDetailColumns(dialog);
    if (!FInitialDir.empty())
        dialog.setDirectory(QString::fromStdString(FInitialDir));
    if (!FFileName.empty()) {
        QFileInfo last(QString::fromStdString(FFileName));
        if (last.isAbsolute())
            dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
        // The offered file is selected without becoming the list's current
        // one, so the pane is told once the dialog is up.
        QString offered = last.absoluteFilePath();
        QTimer::singleShot(0, pane, [pane, offered] { pane->ShowFile(offered); });
    }

    bool confirmed = Override() ? Override()(*this, dialog) : dialog.exec() == QDialog::Accepted;
    if (!confirmed)
        return false;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FFileName = QFileInfo(chosen.first()).absoluteFilePath().toStdString();
    int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (index >= 0)
        FFilterIndex = index + 1;
    return true;
}

void TOpenPictureDialog::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Filter")
        FFilter = value.AsString();
    else if (name == "FilterIndex")
        FFilterIndex = value.AsInt();
    else if (name == "FileName")
        FFileName = value.AsString();
    else if (name == "InitialDir")
        FInitialDir = value.AsString();
    else if (name == "Title")
        FTitle = value.AsString();
    else
        TComponent::SetProperty(name, value);
}
