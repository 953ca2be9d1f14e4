#include "platform/imaging/codec_libraries.h"

#include <dlfcn.h>

namespace imaging {
namespace {

// One library by its run-time name. It stays loaded to the end of the process,
// as it would had the program been linked against it.
class Library {
  public:
    explicit Library(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    bool Loaded() const { return handle_ != nullptr; }

    // False when the library lacks the function.
    template <typename Function> bool Bind(Function& function, const char* name) const {
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        return function != nullptr;
    }

  private:
    void* handle_;
};

#define PELORIM_BIND(name) &&library.Bind(table.name, #name)

bool BindTiff(TiffFunctions& table) {
    const Library library(PELORIM_TIFF_SONAME);
    return library.Loaded() PELORIM_TIFF_FUNCTIONS(PELORIM_BIND);
}

bool BindGif(GifFunctions& table) {
    const Library library(PELORIM_GIF_SONAME);
    return library.Loaded() PELORIM_GIF_FUNCTIONS(PELORIM_BIND);
}

bool BindWebpDecoder(WebpFunctions& table) {
    const Library library(PELORIM_WEBP_SONAME);
    return library.Loaded() PELORIM_WEBP_FUNCTIONS(PELORIM_BIND);
}

bool BindWebpDemuxer(WebpFunctions& table) {
    const Library library(PELORIM_WEBP_DEMUX_SONAME);
    return library.Loaded() PELORIM_WEBP_DEMUX_FUNCTIONS(PELORIM_BIND);
}

#undef PELORIM_BIND

} // namespace

const CodecLibraries* LoadCodecLibraries() {
    static const CodecLibraries* const loaded = [] {
        static CodecLibraries libraries;
        const bool bound = BindTiff(libraries.tiff) && BindGif(libraries.gif) &&
                           BindWebpDecoder(libraries.webp) && BindWebpDemuxer(libraries.webp);
        return bound ? &libraries : nullptr;
    }();
    return loaded;
}

} // namespace imaging
