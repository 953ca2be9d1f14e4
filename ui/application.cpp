/*
 * Ties a form-based program to the Qt event loop. The TApplication constructor brings up
 * QApplication, publishes itself as Application and copies the display's depth and palette into
 * the raster layer; AddForm then takes ownership of forms, and Run shows the first one and enters
 * the loop. Queued commands run inside that loop, and what they throw goes through HandleException
 * to a handler or an error box. RunApplication wraps the whole body and turns a std::exception
 * that escapes it into a message and exit code 1.
 */
#include "ui/application.h"

#include <QAbstractEventDispatcher>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <thread>

#include "picture/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

TApplication* Application = nullptr;

namespace {

// Number of live PaintGuards. A count rather than a flag, so that when an inner guard of two ends,
// the depth falls from 2 to 1 and Painting() stays true.
int paintDepth = 0;

// A function-local static is built on first use, so a hook can be set before any TApplication
// exists.
TApplication::MessageBoxHook& BoxHook() {
    static TApplication::MessageBoxHook hook;
    return hook;
}

} // namespace

std::string ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// Takes the file name up to its first dot, with the first character kept and the rest in lower
// case: "/opt/x/myViewer.bin.old" gives "Myviewer" only if the file begins with a capital,
// otherwise "myviewer". A name that begins with a dot gives an empty title.
std::string ApplicationTitleFromFileName(const std::string& path) {
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    QString title = QString::fromStdString(name);
    if (title.isEmpty())
        return {};
    // A character outside the basic plane takes two UTF-16 units, which must not be split.
    qsizetype first = title.at(0).isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return (title.left(first) + title.mid(first).toLower()).toStdString();
}

// Recurses through nested exceptions and prefers the innermost non-empty message; an empty inner
// one, or a nested object that is no std::exception, leaves the outer message standing.
std::string ExceptionMessage(const std::exception& e) {
    std::string message = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        std::string deeper = ExceptionMessage(inner);
        if (!deeper.empty())
            message = deeper;
    } catch (...) {
    }
    return message;
}

std::string ExceptionClassName(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->ClassName();
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    // The demangler allocates its result with malloc; on failure this frees a null pointer, which
    // does nothing.
    std::free(demangled);
    return name;
}

std::string StartupErrorText(const std::exception& e, const std::string& module, const void* address) {
    char where[32];
    std::snprintf(where, sizeof where, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return Format(LoadStr(SExceptionAt),
                  {ExceptionClassName(e), module, std::string(where), ExceptionBoxText(ExceptionMessage(e))});
}

TApplication::TApplication(int& argc, char** argv) {
    // The font configuration is read on the second core while the toolkit
    // connects to the display; the first text drawn would wait for it.
    std::jthread fontConfiguration([] { FcInit(); });
    // QApplication keeps references to argc and argv, so both must outlive this object. The
    // jthread joins when the constructor ends, so font configuration is complete by then.
    FQtApp = std::make_unique<QApplication>(argc, argv);
    // The main form decides when the program ends, not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    FTitle = ApplicationTitleFromFileName(ExecutablePath());
    Application = this;
    // The picture kinds start before Initialize and some adjust their defaults
    // to the screen's depth: the raster layer must know the real display now.
    ReadDisplaySettings();
    // The dispatcher exists only once QApplication does. FAfterMessage is read at each call, so it
    // may be set or replaced later.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [this] {
        if (FAfterMessage)
            FAfterMessage();
    });
}

TApplication::~TApplication() {
    // Forms go in reverse order of creation, before the toolkit they live in.
    while (!FForms.empty())
        FForms.pop_back();
    // Cleared only after the forms are gone, so their destructors can still reach Application.
    if (Application == this)
        Application = nullptr;
    FQtApp.reset();
}

void TApplication::Initialize() {
    ReadDisplaySettings();
    QIcon icon = LoadIconResource("MAINICON");
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

QIcon LoadIconResource(const std::string& name) {
    QIcon icon;
    for (int size : {256, 128, 64, 48, 32, 24, 16}) {
        auto bytes = FindResource(RT_ICON, name + "/" + std::to_string(size));
        // Each image must be exactly size * size RGBA pixels, 9216 bytes for 48; a missing or
        // odd-sized one is skipped, and with none left the icon is null.
        if (bytes.data() == nullptr || bytes.size() != std::size_t(size) * size * 4)
            continue;
        // QImage only borrows the resource bytes; the pixmap made from it holds its own copy.
        const QImage image(reinterpret_cast<const uchar*>(bytes.data()), size, size, size * 4,
                           QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void TApplication::ReadDisplaySettings() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        int depth = screen->depth();
        // A 24-bit X visual is stored in 32-bit pixels.
        SetScreenBitsPerPixel(depth == 24 || depth <= 0 ? 32 : depth);
    }
    QPalette palette = QApplication::palette();
    auto set = [](int index, const QColor& c) { SetSystemColor(index, RGB(c.red(), c.green(), c.blue())); };
    set(4, palette.color(QPalette::Window));           // menu
    set(5, palette.color(QPalette::Base));             // window
    set(8, palette.color(QPalette::Text));             // window text
    set(13, palette.color(QPalette::Highlight));       // highlight
    set(14, palette.color(QPalette::HighlightedText)); // highlight text
    set(15, palette.color(QPalette::Button));          // button face
    set(16, palette.color(QPalette::Dark));            // button shadow
    set(18, palette.color(QPalette::ButtonText));      // button text
    set(20, palette.color(QPalette::Light));           // button highlight
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    // The first form added becomes the main form. FMainForm is a plain pointer into FForms and
    // must be taken before the move empties `form`.
    if (!FMainForm)
        FMainForm = form.get();
    FForms.push_back(std::move(form));
}

void TApplication::Run() {
    if (FMainForm)
        FMainForm->Show();
    // quit() has no effect before exec(), so a Terminate during startup or Show is remembered in
    // the flag.
    if (!FTerminated)
        QApplication::exec();
}

void TApplication::Terminate() {
    FTerminated = true;
    QApplication::quit();
}

void TApplication::ProcessMessages() {
    QApplication::processEvents();
}

// The command runs on a later turn of the event loop, never inside this call, so `sender` must
// still be alive then.
void TApplication::QueueCommand(TPersistent* sender, std::function<void()> command) {
    QMetaObject::invokeMethod(
        FQtApp.get(),
        [this, sender, command = std::move(command)] {
            try {
                command();
            } catch (...) {
                // Exceptions must not pass through Qt's event delivery, so they end here.
                HandleException(sender);
            }
        },
        Qt::QueuedConnection);
}

// Call it from within a catch block: it rethrows the current exception to sort it by type, and
// returns at once when there is none.
void TApplication::HandleException(TPersistent* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        // EAbort ends an operation silently.
        return;
    } catch (const std::exception& e) {
        if (FOnException) {
            FOnException(sender, e);
        } else if (Painting()) {
            // A modal box would run a message loop inside the paint.
            std::string text = ExceptionBoxText(ExceptionMessage(e));
            // Text and caption are copied because the exception is gone when the queued box opens.
            std::string caption = FTitle;
            QMetaObject::invokeMethod(
                FQtApp.get(), [text, caption] { ShowErrorBox(text, caption); }, Qt::QueuedConnection);
        } else {
            ShowException(e);
        }
    } catch (...) {
        Exception unknown("Unknown exception");
        ShowException(unknown);
    }
}

void TApplication::ShowException(const std::exception& e) {
    ShowErrorBox(ExceptionBoxText(ExceptionMessage(e)), FTitle);
}

void TApplication::SetMessageBoxHook(MessageBoxHook hook) {
    BoxHook() = std::move(hook);
}

void TApplication::ShowErrorBox(const std::string& text, const std::string& caption) {
    // A set hook replaces the box entirely, so nothing blocks waiting for a click.
    if (BoxHook()) {
        BoxHook()(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

TApplication::PaintGuard::PaintGuard() {
    ++paintDepth;
}
TApplication::PaintGuard::~PaintGuard() {
    --paintDepth;
}
bool TApplication::Painting() {
    return paintDepth > 0;
}

int RunApplication(const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        std::string module = std::filesystem::path(ExecutablePath()).filename().string();
        std::string text = StartupErrorText(e, module, __builtin_return_address(0));
        std::fprintf(stderr, "%s\n", text.c_str());
        // A box needs a living QApplication; if the body failed before making one, or unwinding
        // destroyed it, standard error alone carries the text.
        if (QApplication::instance())
            TApplication::ShowErrorBox(text, LoadStr(SApplicationError));
        return 1;
    }
}
