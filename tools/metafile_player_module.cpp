// The loadable metafile player: see metafile_player_module.h.
#include "tools/metafile_player_module.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <memory>

#include "platform/gdi/metafiles/metafile_player.h"
#include "tools/font_places.h"

namespace {

std::unique_ptr<QGuiApplication> FontApplication;
QtMessageHandler ToolkitHandler = nullptr;

// A thumbnailer's standard error is read as the picture's failure: the
// toolkit's notices about its surroundings (no XDG_RUNTIME_DIR, say) are not
// one. Its critical and fatal messages still go out.
void DropToolkitNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ToolkitHandler(type, context, message);
}

void StopPlayer() {
    SetEnhMetaFilePlayer(nullptr);
    FontApplication.reset();
    qInstallMessageHandler(ToolkitHandler);
}

} // namespace

extern "C" __attribute__((visibility("default"))) TMetafilePlayerStop
pelorim_start_metafile_player(int* argc, char** argv) {
    if (QGuiApplication::instance() == nullptr) {
        ToolkitHandler = qInstallMessageHandler(DropToolkitNotices);
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FontApplication = std::make_unique<QGuiApplication>(*argc, argv);
    }
    // The font database is read now, while every file of the font
    // configuration can still be opened; a confined render draws the text
    // later from what it holds.
    QFontDatabase::families();
    RegisterEnhMetaFilePlayer();
    return StopPlayer;
}

extern "C" __attribute__((visibility("default"))) void
pelorim_metafile_font_folders(void (*add)(const char* folder, void* context), void* context) {
    for (const std::string& folder : FontConfigurationPlaces(false))
        add(folder.c_str(), context);
}
