#pragma once
// The application object: owns the toolkit, the forms and the message loop,
// and shows the user every exception that leaves a command or a paint.
#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"

class QIcon;

// Icon images are embedded named "<icon>/<size>", as plain rows of red,
// green, blue and alpha bytes, top row first: nothing to decode at start-up.
inline constexpr int RT_ICON = 3;
// Every size of an embedded icon; a null icon when there is none.
QIcon LoadIconResource(const std::string& name);

class TApplication {
  public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Brings the raster layer in line with the real display: depth and colours.
    void Initialize();
    // Creates a form; the first one created is the main form.
    template <class T> void CreateForm(T*& reference);
    // Shows the main form and runs the message loop until it closes.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Runs the messages that are waiting.
    void ProcessMessages();
    // Runs a command once the message loop gets to it, the way a menu command
    // runs: an exception it raises is reported and the loop carries on.
    void QueueCommand(TPersistent* sender, std::function<void()> command);

    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string title) { FTitle = std::move(title); }
    TForm* MainForm() const { return FMainForm; }
    const std::vector<std::unique_ptr<TForm>>& Forms() const { return FForms; }

    // Reports the exception being handled (call from a catch block). EAbort is
    // silent; inside a paint the box waits for the event loop.
    void HandleException(TPersistent* sender);
    void ShowException(const std::exception& e);
    void SetOnException(std::function<void(TPersistent*, const std::exception&)> handler) {
        FOnException = std::move(handler);
    }

    // Runs after the loop has handled what was waiting, before it sleeps.
    void SetAfterMessageHook(std::function<void()> hook) { FAfterMessage = std::move(hook); }

    // Where message boxes go instead of the screen when set (tests).
    using MessageBoxHook = std::function<void(const std::string& text, const std::string& caption)>;
    static void SetMessageBoxHook(MessageBoxHook hook);
    // An error box with one OK button, owned by the active window.
    static void ShowErrorBox(const std::string& text, const std::string& caption);

    // Marks a paint in progress for as long as it lives.
    struct PaintGuard {
        PaintGuard();
        ~PaintGuard();
        PaintGuard(const PaintGuard&) = delete;
        PaintGuard& operator=(const PaintGuard&) = delete;
    };
    static bool Painting();

  private:
    void AddForm(std::unique_ptr<TForm> form);
    void ReadDisplaySettings();

    std::unique_ptr<QApplication> FQtApp;
    std::string FTitle;
    std::vector<std::unique_ptr<TForm>> FForms;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    std::function<void(TPersistent*, const std::exception&)> FOnException;
    std::function<void()> FAfterMessage;
};

extern TApplication* Application;

template <class T> void TApplication::CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    AddForm(std::move(form));
}

// The title taken from an executable's path: its file name cut at the first
// full stop, every character after the first lower-cased.
std::string ApplicationTitleFromFileName(const std::string& path);
// The running executable's own path.
std::string ExecutablePath();
// The message to report: the last non-empty one on the way to the innermost
// nested exception.
std::string ExceptionMessage(const std::exception& e);
// The class name an error report gives for an exception.
std::string ExceptionClassName(const std::exception& e);
// The last-resort report of an exception that escaped start-up.
std::string StartupErrorText(const std::exception& e, const std::string& module, const void* address);

// Runs the program's start-up and loop; an exception that escapes is shown
// in the last-resort box and the result is 1.
int RunApplication(const std::function<void()>& body);
