// A stand-in user for the end-to-end tests, preloaded into the real Pelorim
// executable (LD_PRELOAD): it starts with the application object, then works
// the program only through what is on screen, the menu, the picture dialog,
// its pane and the error boxes, reading the steps from the file that
// PELORIM_E2E_SCRIPT names and writing what it saw to PELORIM_E2E_REPORT.
// It uses nothing but Qt, so the program under test is exactly the one built.
//
// Steps, one a line:
//   open PATH             Abrir > Imagem, type PATH in the name box, confirm
//   grab PNG              save what the image area shows
//   shots PATH DLG PRV    select PATH in the dialog, save the dialog (DLG),
//                         press the preview button, save the Preview window
//                         (PRV), close it with Esc, cancel the dialog
//   key NAME              press and release a key (Qt's name: Right, PgDown,
//                         Space...) on the main window, answer a box it brings
//   wheel DELTA           turn the wheel over the image area by DELTA eighths
//                         of a degree (120 a notch, positive away from the user)
//   look                  say what colour the middle of the image area shows
//   loaded LIBRARY        say whether the shared library LIBRARY (its file
//                         name up to ".so", "libtiff" say) is loaded
//   window PNG            save the whole main window as the screen shows it
//   resize W H            resize the main window until its image area is W x H
//   signal NAME           send the picture decoder (the program's child) the
//                         signal NAME (SEGV, KILL, STOP...)
//   box                   wait for an error box, say what it says, close it
//                         (done at once if one came since the last box step:
//                         a step before may have answered it already)
// Report lines: "filters\t<name filter>\t...", "box\t<caption>\t<text>",
// "pane\t<caption line>", "look\t#rrggbb", "loaded\t<library>\tyes|no",
// "grab\t<png>", "preview\t<title>", "done".
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <unistd.h>

#include "tests/child_processes.h"

namespace {

// One thing to wait for and do; true when it is done.
using Task = std::function<bool()>;

class Driver {
  public:
    explicit Driver(const QString& script, const QString& report) : FReport(report) {
        FReport.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        QFile steps(script);
        if (steps.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString& line : QString::fromUtf8(steps.readAll()).split('\n', Qt::SkipEmptyParts))
                Plan(line.split(' ', Qt::SkipEmptyParts));
        FTasks.push_back([this] { return Quit(); });
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }

  private:
    void Write(const QString& line) {
        if (line.startsWith("box\t"))
            ++FBoxesSeen;
        FReport.write((line + '\n').toUtf8());
        FReport.flush();
    }

    // Whether the process has mapped a file named LIBRARY.so...
    static bool Loaded(const QString& library) {
        QFile maps("/proc/self/maps");
        if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QString name = "/" + library + ".so";
        for (const QString& line : QString::fromUtf8(maps.readAll()).split('\n'))
            if (line.contains(name))
                return true;
        return false;
    }

    static int SignalNumber(const QString& name) {
        for (int number = 1; number < NSIG; ++number)
            if (const char* abbreviation = sigabbrev_np(number); abbreviation && name == abbreviation)
                return number;
        return 0;
    }

    static QWidget* MainWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Pelorim")
                return w;
        return nullptr;
    }

    static QAction* MenuCommand(const QString& caption) {
        for (QWidget* w : QApplication::allWidgets())
            for (QAction* a : w->actions())
                if (a->text() == caption)
                    return a;
        return nullptr;
    }

    // The control under the middle of the window's client area.
    static QWidget* ImageArea() {
        QWidget* window = MainWindow();
        return window ? window->childAt(window->rect().center()) : nullptr;
    }

    template <class T> static T* Modal() { return qobject_cast<T*>(QApplication::activeModalWidget()); }

    // A window as the screen shows it: the screen's pixels where there is
    // one (Xvfb), else the widget's own drawing.
    static QPixmap Shot(QWidget* w) {
        QPixmap pixels;
        if (QGuiApplication::platformName() != "offscreen" && w->screen())
            pixels = w->screen()->grabWindow(0, w->x(), w->y(), w->width(), w->height());
        return pixels.isNull() ? w->grab() : pixels;
    }

    // Nothing modal, and no picture being read (the busy cursor is up while one is).
    bool Idle() {
        return MainWindow() && !QApplication::activeModalWidget() &&
               QGuiApplication::overrideCursor() == nullptr;
    }

    bool ChooseImagem() {
        if (!Idle())
            return false;
        // Queued, so that the dialog's own loop runs the next ticks.
        QMetaObject::invokeMethod(MenuCommand("Imagem"), "trigger", Qt::QueuedConnection);
        return true;
    }

    void Plan(const QStringList& step) {
        if (step.size() == 2 && step[0] == "open") {
            QString path = step[1];
            FTasks.push_back([this] { return ChooseImagem(); });
            FTasks.push_back([this, path] {
                auto* dialog = Modal<QFileDialog>();
                if (!dialog) {
                    // A box that comes after the dialog opened, over it (a paint's report).
                    if (auto* box = Modal<QMessageBox>()) {
                        Write("box\t" + box->windowTitle() + "\t" + box->text());
                        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                    }
                    return false;
                }
                Write("filters\t" + dialog->nameFilters().join('\t'));
                FDialog = dialog;
                // Typing into the focused name box drops the list's selection
                // (the last chosen file); without focus that is done here.
                // Typed and confirmed at once: the list, still loading, would
                // otherwise put the last chosen name back into the box.
                if (auto* list = dialog->findChild<QAbstractItemView*>("listView"))
                    list->selectionModel()->clearSelection();
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                return true;
            });
            FTasks.push_back([this] { return AnswerBoxOrSettle(); });
        } else if (step.size() == 2 && step[0] == "grab") {
            QString png = step[1];
            FTasks.push_back([this, png] {
                QWidget* area = ImageArea();
                if (!Idle() || !area)
                    return false;
                QWidget* window = area->window();
                window->grab(QRect(area->mapTo(window, QPoint(0, 0)), area->size())).save(png);
                Write("grab\t" + png);
                return true;
            });
        } else if (step.size() == 2 && step[0] == "key") {
            QKeySequence key = QKeySequence::fromString(step[1]);
            if (key.isEmpty()) {
                Write("bad step\t" + step.join(' '));
                return;
            }
            PlanInput([key] {
                QWidget* window = MainWindow();
                QWidget* target = window->focusWidget() ? window->focusWidget() : window;
                QKeyCombination combination = key[0];
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, combination.key(),
                                                                  combination.keyboardModifiers()));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, combination.key(),
                                                                  combination.keyboardModifiers()));
            });
        } else if (step.size() == 2 && step[0] == "wheel") {
            int delta = step[1].toInt();
            PlanInput([delta] {
                QWidget* area = ImageArea();
                QPointF middle = QRectF(area->rect()).center();
                QCoreApplication::postEvent(area, new QWheelEvent(middle, area->mapToGlobal(middle), QPoint(),
                                                                  QPoint(0, delta), Qt::NoButton,
                                                                  Qt::NoModifier, Qt::NoScrollPhase, false));
            });
        } else if (step.size() == 2 && step[0] == "loaded") {
            QString library = step[1];
            FTasks.push_back([this, library] {
                if (!Idle())
                    return false;
                Write("loaded\t" + library + "\t" + (Loaded(library) ? "yes" : "no"));
                return true;
            });
        } else if (step.size() == 1 && step[0] == "look") {
            FTasks.push_back([this] {
                QWidget* area = ImageArea();
                if (!Idle() || !area)
                    return false;
                QImage shown = area->grab().toImage();
                Write("look\t" + shown.pixelColor(shown.width() / 2, shown.height() / 2).name());
                return true;
            });
        } else if (step.size() == 2 && step[0] == "window") {
            QString png = step[1];
            FTasks.push_back([this, png] {
                if (!Idle() || ++FSettle < 10)
                    return false;
                FSettle = 0;
                Shot(MainWindow()).save(png);
                Write("window\t" + png);
                return true;
            });
        } else if (step.size() == 2 && step[0] == "signal" && SignalNumber(step[1]) != 0) {
            const int number = SignalNumber(step[1]);
            FTasks.push_back([this, number] {
                if (!Idle())
                    return false;
                for (const pid_t child : ChildProcesses(getpid()))
                    ::kill(child, number);
                return true;
            });
        } else if (step.size() == 1 && step[0] == "box") {
            FTasks.push_back([this] {
                if (auto* box = Modal<QMessageBox>()) {
                    Write("box\t" + box->windowTitle() + "\t" + box->text());
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                }
                if (FBoxesSeen == FBoxesClaimed)
                    return false;
                FBoxesClaimed = FBoxesSeen;
                return true;
            });
            FTasks.push_back([this] { return Idle(); });
        } else if (step.size() == 3 && step[0] == "resize") {
            const QSize wanted(step[1].toInt(), step[2].toInt());
            FTasks.push_back([this, wanted] {
                QWidget* area = ImageArea();
                if (!Idle() || !area)
                    return false;
                QWidget* window = area->window();
                window->resize(window->size() + wanted - area->size());
                return true;
            });
            FTasks.push_back(
                [this, wanted] { return Idle() && ImageArea() && ImageArea()->size() == wanted; });
        } else if (step.size() == 4 && step[0] == "shots") {
            PlanShots(step[1], step[2], step[3]);
        } else {
            Write("bad step\t" + step.join(' '));
        }
    }

    // Input sent the way the window system sends it, through the loop rather
    // than from inside this tick, so that a box it brings up does not wait
    // on the tick; the step is over once the loop has got past it.
    void PlanInput(std::function<void()> send) {
        FTasks.push_back([this, send] {
            if (!Idle() || !ImageArea())
                return false;
            FDelivered = false;
            send();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { FDelivered = true; }, Qt::QueuedConnection);
            return true;
        });
        FTasks.push_back([this] { return FDelivered && AnswerBoxOrSettle(); });
    }

    void PlanShots(const QString& path, const QString& dialogPng, const QString& previewPng) {
        FTasks.push_back([this] { return ChooseImagem(); });
        FTasks.push_back([path] {
            auto* dialog = Modal<QFileDialog>();
            if (!dialog)
                return false;
            // As a click on the file in the list, once the list has it.
            QFileInfo file(path);
            if (dialog->directory() != file.absoluteDir())
                dialog->setDirectory(file.absolutePath());
            auto* list = dialog->findChild<QAbstractItemView*>("listView");
            QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                QModelIndex index = model->index(row, 0, list->rootIndex());
                if (index.data().toString() == file.fileName()) {
                    list->setCurrentIndex(index);
                    return true;
                }
            }
            return false;
        });
        FTasks.push_back([this, dialogPng] {
            auto* dialog = Modal<QFileDialog>();
            auto* caption = dialog ? dialog->findChild<QLabel*>("pictureCaption") : nullptr;
            // The pane reads the file once the dialog's list has it selected.
            if (!caption || !caption->text().startsWith(" (") || ++FSettle < 10)
                return false;
            FSettle = 0;
            Write("pane\t" + caption->text());
            Shot(dialog).save(dialogPng);
            QMetaObject::invokeMethod(dialog->findChild<QToolButton*>("previewButton"), "click",
                                      Qt::QueuedConnection);
            return true;
        });
        FTasks.push_back([this, previewPng] {
            QWidget* preview = QApplication::activeModalWidget();
            if (!preview || qobject_cast<QFileDialog*>(preview) || ++FSettle < 10)
                return false;
            FSettle = 0;
            Write("preview\t" + preview->windowTitle());
            Shot(preview).save(previewPng);
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(preview, &escape);
            return true;
        });
        FTasks.push_back([] {
            auto* dialog = Modal<QFileDialog>();
            if (!dialog)
                return false;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return true;
        });
        FTasks.push_back([this] { return Idle(); });
    }

    // After a confirmed choice: an error box is read and closed; otherwise
    // the command has finished once nothing modal is left. Until the dialog
    // is gone its own loop may still run a tick with nothing modal.
    bool AnswerBoxOrSettle() {
        if (FDialog)
            return false;
        if (auto* box = Modal<QMessageBox>()) {
            Write("box\t" + box->windowTitle() + "\t" + box->text());
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            return true;
        }
        return Idle();
    }

    bool Quit() {
        if (!Idle())
            return false;
        Write("done");
        MainWindow()->close();
        return true;
    }

    void Tick() {
        if (FBusy || FTasks.empty())
            return;
        FBusy = true;
        if (FTasks.front()())
            FTasks.pop_front();
        FBusy = false;
    }

    QFile FReport;
    QPointer<QFileDialog> FDialog;
    QTimer FTimer;
    std::deque<Task> FTasks;
    int FSettle = 0;
    int FBoxesSeen = 0;
    int FBoxesClaimed = 0;
    bool FBusy = false;
    bool FDelivered = false;
};

void StartDriver() {
    QString script = qEnvironmentVariable("PELORIM_E2E_SCRIPT");
    QString report = qEnvironmentVariable("PELORIM_E2E_REPORT");
    // Only the viewer's own process, with its windows: not the decoder it
    // starts, which inherits the preload and has no widgets.
    if (script.isEmpty() || report.isEmpty() ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    // Made once the loop runs; it lives as long as the program.
    QTimer::singleShot(0, [script, report] { static Driver driver(script, report); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
