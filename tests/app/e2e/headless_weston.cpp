#include "headless_weston.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kSocket = QStringLiteral("pelorim-e2e");

} // namespace

HeadlessWeston::~HeadlessWeston() {
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QString HeadlessWeston::Start() {
    const QString weston = QStandardPaths::findExecutable("weston");
    if (weston.isEmpty())
        return "weston is not installed";
    if (!FRuntime.isValid())
        return "no temporary folder for its runtime files";
    // Wayland insists that only its user may enter the runtime folder.
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", FRuntime.path());
    env.remove("WAYLAND_DISPLAY");
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.setStandardOutputFile(FRuntime.filePath("weston.log"));
    // Should the test program die before it can stop the compositor (a
    // crash, a time limit), the compositor goes with it.
    FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FProcess.start(weston, {"--backend=headless-backend.so", "--use-pixman", "--no-config", "--idle-time=0",
                            "--width=1280", "--height=1024", "--socket=" + kSocket});
    if (!FProcess.waitForStarted(5000))
        return "weston did not start: " + FProcess.errorString();

    const QString socket = FRuntime.filePath(kSocket);
    QDeadlineTimer deadline(15000);
    while (!QFileInfo::exists(socket)) {
        if (FProcess.waitForFinished(50) || FProcess.state() == QProcess::NotRunning) {
            QFile log(FRuntime.filePath("weston.log"));
            log.open(QIODevice::ReadOnly);
            return "weston ended at start: " + QString::fromUtf8(log.readAll()).trimmed().right(600);
        }
        if (deadline.hasExpired())
            return "weston opened no socket within 15 seconds";
    }
    return {};
}

void HeadlessWeston::AddClientEnvironment(QProcessEnvironment& env) const {
    env.insert("XDG_RUNTIME_DIR", FRuntime.path());
    env.insert("WAYLAND_DISPLAY", kSocket);
    // Nothing to fall back to: the program must come up on Wayland or fail.
    env.remove("DISPLAY");
    // The headless backend has no seat but offers text input, and Qt 6.4's
    // Wayland text input asks the seat that is not there whenever an edit
    // field draws its cursor (a crash, depending on when the dialog gets
    // focus). A desktop always has a seat; here the clients take the
    // toolkit's own input context instead of the compositor's text input.
    env.insert("QT_IM_MODULE", "compose");
    // Under the sanitizers: libwayland-client and Qt's Wayland plugin keep
    // allocations to the end of the process, which the leak checker reports.
    // The program's own leaks are checked by the same steps on the other
    // platform.
    env.insert("ASAN_OPTIONS", "detect_leaks=0:" + env.value("ASAN_OPTIONS"));
}
