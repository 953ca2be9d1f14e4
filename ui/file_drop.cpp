/*
 * Lets a form take a local file dragged in from another program. An event filter on the form's
 * window answers the drag and the drop by the same test, DroppedFileName, and a successful drop
 * queues the command on the application instead of running it inside the event.
 */
#include "ui/file_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "ui/application.h"
#include "ui/form.h"

std::optional<std::string> DroppedFileName(const QMimeData& data) {
    if (!data.hasUrls() || data.urls().isEmpty())
        return std::nullopt;
    const QUrl first = data.urls().first();
    if (!first.isLocalFile())
        return std::nullopt;
    const QString path = first.toLocalFile();
    // Only a folder is turned away here; whether the file exists is left to the command.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return path.toStdString();
}

namespace {

class FileDropFilter : public QObject {
  public:
    FileDropFilter(TForm& form, std::function<void(const std::string&)> command)
        : QObject(form.Window()), FForm(form), FCommand(std::move(command)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() && DroppedFileName(*drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::optional<std::string> name =
                drop->mimeData() ? DroppedFileName(*drop->mimeData()) : std::nullopt;
            // Without an Application there is no queue to run the command later, so the drop is
            // refused.
            if (!name || !Application) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The command and the name are captured by value, because the event and its data are
            // gone when the queue runs.
            Application->QueueCommand(&FForm, [command = FCommand, fileName = *name] { command(fileName); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

  private:
    TForm& FForm;
    std::function<void(const std::string&)> FCommand;
};

} // namespace

void AcceptDroppedFiles(TForm& form, std::function<void(const std::string& fileName)> command) {
    QWidget* window = form.Window();
    window->setAcceptDrops(true);
    // The filter is a child of the window, which deletes it.
    window->installEventFilter(new FileDropFilter(form, std::move(command)));
}
