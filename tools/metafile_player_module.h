#pragma once
// The module that gives pelorim-render metafile playback: the player of
// pelorim_gdi_playback and the Qt application that its text needs (faces come
// from Qt's font database). pelorim-render loads it only for a metafile, so
// that every other picture starts without Qt. The module draws through the
// raster layer of the program that loads it, whose symbols it binds to.

// Takes the player away from the raster layer again and closes the
// application that start-up made.
using TMetafilePlayerStop = void (*)();

// The module's one entry, by this name. Makes the application, off-screen
// unless a platform is chosen, when the process has none (it keeps `argc` and
// `argv`, which must outlive it), then registers the player.
extern "C" TMetafilePlayerStop pelorim_start_metafile_player(int* argc, char** argv);
inline constexpr const char* kMetafilePlayerEntry = "pelorim_start_metafile_player";

// Calls `add` with each folder the font configuration reads fonts or their
// caches from (the user's own among them), once the player has started and
// the toolkit has read that configuration: the font files a metafile's text
// needs are opened from there while it is drawn.
extern "C" void pelorim_metafile_font_folders(void (*add)(const char* folder, void* context), void* context);
inline constexpr const char* kMetafileFontFoldersEntry = "pelorim_metafile_font_folders";
