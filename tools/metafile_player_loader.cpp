// Finds the module through the program's own file, not its name or the
// working folder, and binds it at once so that a module that does not fit
// the program fails here rather than in the middle of a picture.
#include "tools/metafile_player_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "picture/graphic_errors.h"
#include "tools/metafile_player_module.h"

namespace {

[[noreturn]] void CannotPlay(const std::string& reason) {
    throw EInvalidGraphicOperation("Cannot draw metafiles: " + reason);
}

} // namespace

std::string MetafilePlayerPath(const std::string& module) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || std::size_t(length) >= sizeof self)
        CannotPlay("the program's own location is unknown");
    std::string path(self, std::size_t(length));
    path.erase(path.rfind('/') + 1);
    return path + module;
}

TMetafilePlayback::TMetafilePlayback(int& argc, char** argv, const std::string& modulePath) {
    void* module = dlopen(MetafilePlayerPath(modulePath).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        CannotPlay(dlerror());
    const auto start =
        reinterpret_cast<decltype(&pelorim_start_metafile_player)>(dlsym(module, kMetafilePlayerEntry));
    if (start == nullptr)
        CannotPlay(dlerror());
    FFontFolders =
        reinterpret_cast<decltype(&pelorim_metafile_font_folders)>(dlsym(module, kMetafileFontFoldersEntry));
    if (FFontFolders == nullptr)
        CannotPlay(dlerror());
    FStop = start(&argc, argv);
}

std::vector<std::string> TMetafilePlayback::FontFolders() const {
    std::vector<std::string> folders;
    FFontFolders([](const char* folder,
                    void* list) { static_cast<std::vector<std::string>*>(list)->push_back(folder); },
                 &folders);
    return folders;
}

TMetafilePlayback::~TMetafilePlayback() {
    if (FStop != nullptr)
        FStop();
}
