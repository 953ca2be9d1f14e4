#pragma once
// A Wayland compositor with no screen (Weston's headless backend, drawing
// with its software renderer) for the time a test needs one.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class HeadlessWeston {
  public:
    HeadlessWeston() = default;
    // Stops the compositor and the clients it started.
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    // Starts it and waits until it takes clients; empty when it does, else
    // why it could not start.
    QString Start();
    // What a client needs to find it: its runtime folder and its socket.
    void AddClientEnvironment(QProcessEnvironment& env) const;

  private:
    QTemporaryDir FRuntime;
    QProcess FProcess;
};
