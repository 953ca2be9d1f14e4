#pragma once
// The real Pelorim executable, run with the preloaded stand-in user
// (pelorim_driver.cpp) on a script of steps, on the default display and
// on a Wayland compositor of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "headless_weston.h"

// The display the program runs on: the one the environment names (Qt's
// off-screen platform unless PELORIM_E2E_PLATFORM says otherwise), or a
// Wayland compositor of the test's own.
enum class Display { Default, Wayland };

inline void PrintTo(Display display, std::ostream* out) {
    *out << (display == Display::Wayland ? "Wayland" : "Default");
}

class RealExecutable : public ::testing::TestWithParam<Display> {
  protected:
    void SetUp() override {
        if (GetParam() != Display::Wayland)
            return;
        QString reason = compositor.Start();
        if (!reason.isEmpty())
            GTEST_SKIP() << "No Wayland compositor could be started, so the run on Wayland is skipped: "
                         << reason.toStdString();
    }

    QString Write(const QString& name, const std::vector<std::uint8_t>& bytes) {
        QString path = folder.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    }

    // Runs Pelorim with the stand-in user on these steps; the report's lines.
    // With arguments, the platform is named by the toolkit's option before
    // them instead of by the environment.
    QStringList Run(const QStringList& steps, const QStringList& arguments = {}) {
        RunOptions options;
        options.Arguments = arguments;
        return Run(steps, options);
    }

    struct RunOptions {
        QStringList Arguments;
        // More variables, and libraries preloaded beside the stand-in user.
        QStringList Environment;
        QStringList Preload;
        // Runs in the child before Pelorim starts (limits, a kernel made older).
        std::function<void()> BeforeStart;
        // Runs while Pelorim does, given its process id.
        std::function<void(qint64)> Meanwhile;
    };

    QStringList Run(const QStringList& steps, const RunOptions& options) {
        const QStringList& arguments = options.Arguments;
        QString script = folder.filePath("steps.txt");
        QString report = folder.filePath("report.txt");
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write((steps.join('\n') + '\n').toUtf8());
        file.close();

        QProcess pelorim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString platform = env.value("PELORIM_E2E_PLATFORM", "offscreen");
        if (GetParam() == Display::Wayland) {
            platform = "wayland";
            compositor.AddClientEnvironment(env);
        }
        if (arguments.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        else
            env.remove("QT_QPA_PLATFORM");
        env.insert("LD_PRELOAD", (QStringList{PELORIM_E2E_DRIVER} + options.Preload).join(' '));
        for (const QString& variable : options.Environment)
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        env.insert("PELORIM_E2E_SCRIPT", script);
        env.insert("PELORIM_E2E_REPORT", report);
        // A sanitizer build checks that its runtime is loaded first.
        env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + env.value("ASAN_OPTIONS"));
        pelorim.setProcessEnvironment(env);
        pelorim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pelorim.setWorkingDirectory(folder.path());
        if (options.BeforeStart)
            pelorim.setChildProcessModifier(options.BeforeStart);
        pelorim.start(PELORIM_EXECUTABLE,
                      arguments.isEmpty() ? QStringList() : QStringList{"-platform", platform} + arguments);
        if (options.Meanwhile && pelorim.waitForStarted())
            options.Meanwhile(pelorim.processId());
        EXPECT_TRUE(pelorim.waitForFinished(120000)) << "Pelorim did not finish its steps";
        EXPECT_EQ(pelorim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pelorim.exitCode(), 0);
        QFile lines(report);
        if (!lines.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(lines.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;
    HeadlessWeston compositor;
};
