#pragma once
// Metafile playback for pelorim-render, loaded while a metafile is drawn, and
// for the viewer's decoder.
// The module is taken only from its place beside the program as built or
// installed, never from a search path or the working folder: a thumbnailer
// runs on whatever folder the user browses.
#include <string>
#include <vector>

// The module's full path, `module` being its path relative to the program's
// folder; raises EInvalidGraphicOperation when the program's own place is unknown.
std::string MetafilePlayerPath(const std::string& module);

class TMetafilePlayback {
  public:
    // Loads the module and starts its player; raises EInvalidGraphicOperation
    // with the loader's reason when the module cannot be loaded. `module` is
    // its path relative to the program's folder. `argc` and `argv` must
    // outlive this object.
    TMetafilePlayback(int& argc, char** argv, const std::string& module);
    // Stops the player. The module stays loaded: pictures may still hold
    // what it made.
    ~TMetafilePlayback();
    // The folders the font configuration reads fonts and their caches from.
    std::vector<std::string> FontFolders() const;
    TMetafilePlayback(const TMetafilePlayback&) = delete;
    TMetafilePlayback& operator=(const TMetafilePlayback&) = delete;

  private:
    void (*FStop)() = nullptr;
    void (*FFontFolders)(void (*)(const char*, void*), void*) = nullptr;
};
