// The loadable metafile player: see metafile_player_module.h.
#include "tools/metafile_player_module.h"

#include <QGuiApplication>
#include <memory>

#include "platform/gdi/metafile_player.h"

namespace {

std::unique_ptr<QGuiApplication> FontApplication;

void StopPlayer() {
    SetEnhMetaFilePlayer(nullptr);
    FontApplication.reset();
}

} // namespace

extern "C" __attribute__((visibility("default"))) TMetafilePlayerStop
pelorim_start_metafile_player(int* argc, char** argv) {
    if (QGuiApplication::instance() == nullptr) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FontApplication = std::make_unique<QGuiApplication>(*argc, argv);
    }
    RegisterEnhMetaFilePlayer();
    return StopPlayer;
}
