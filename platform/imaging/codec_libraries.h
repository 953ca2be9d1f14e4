/*
 * Turns lists of C function names into structs of typed function pointers and gathers those
 * structs in one CodecLibraries object. Each list applies a macro it is given to its names, and
 * the struct bodies use that to declare one member per name. The library headers supply types and
 * constants, while calls go through the pointers. Decoders reach a table through Tiff(), Gif() or
 * Webp(), which dereference what LoadCodecLibraries returns, so a successful load has to come
 * before the first use.
 */
#pragma once
// libtiff, giflib and libwebp are loaded with the first factory, not with the
// program: only TIFF files need them, and loading them (libtiff brings its own
// compression libraries along) is a measurable part of every start-up. Their
// functions are called through these tables, filled once from the loaded
// libraries; the factory is only made when every function is there, so code
// that a factory reaches may use the tables without checking.
#include <cstddef>
#include <cstdint>

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace imaging {

// To call one more libtiff function through Tiff(), add its name here exactly as tiffio.h declares
// it, because the member's type is looked up by that name. An added name also becomes a
// requirement: a library without it makes the whole load fail. Each line but the last needs its
// backslash, or the list ends early.
#define PELORIM_TIFF_FUNCTIONS(F)                                                                            \
    F(TIFFClientOpenExt)                                                                                     \
    F(TIFFClose)                                                                                             \
    F(TIFFComputeTile)                                                                                       \
    F(TIFFDefaultStripSize)                                                                                  \
    F(TIFFGetField)                                                                                          \
    F(TIFFGetFieldDefaulted)                                                                                 \
    F(TIFFGetStrileOffsetWithErr)                                                                            \
    F(TIFFGetVersion)                                                                                        \
    F(TIFFIsCODECConfigured)                                                                                 \
    F(TIFFIsTiled)                                                                                           \
    F(TIFFOpenOptionsAlloc)                                                                                  \
    F(TIFFOpenOptionsFree)                                                                                   \
    F(TIFFOpenOptionsSetErrorHandlerExtR)                                                                    \
    F(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                   \
    F(TIFFOpenOptionsSetWarningHandlerExtR)                                                                  \
    F(TIFFRGBAImageBegin)                                                                                    \
    F(TIFFRGBAImageEnd)                                                                                      \
    F(TIFFRGBAImageGet)                                                                                      \
    F(TIFFRGBAImageOK)                                                                                       \
    F(TIFFReadEncodedStrip)                                                                                  \
    F(TIFFReadEncodedTile)                                                                                   \
    F(TIFFScanlineSize)                                                                                      \
    F(TIFFSetField)                                                                                          \
    F(TIFFStripSize)                                                                                         \
    F(TIFFTileRowSize)                                                                                       \
    F(TIFFTileSize)                                                                                          \
    F(TIFFWriteScanline)

// Only giflib's reading side is listed, and only its record-by-record calls, which let a caller
// stop after any record.
#define PELORIM_GIF_FUNCTIONS(F)                                                                             \
    F(DGifCloseFile)                                                                                         \
    F(DGifExtensionToGCB)                                                                                    \
    F(DGifGetExtension)                                                                                      \
    F(DGifGetExtensionNext)                                                                                  \
    F(DGifGetImageDesc)                                                                                      \
    F(DGifGetLine)                                                                                           \
    F(DGifGetRecordType)                                                                                     \
    F(DGifOpen)

// The decoder's functions; the demuxer's are in their own library.
#define PELORIM_WEBP_FUNCTIONS(F)                                                                            \
    F(WebPDecodeBGRAInto)                                                                                    \
    F(WebPGetDecoderVersion)                                                                                 \
    F(WebPGetFeaturesInternal)
// The names ending in Internal are the functions the library really exports. The shorter public
// names are inline functions in the headers, so there is no symbol to load for them, and
// WebpFunctions wraps them instead.
#define PELORIM_WEBP_DEMUX_FUNCTIONS(F)                                                                      \
    F(WebPAnimDecoderDelete)                                                                                 \
    F(WebPAnimDecoderGetInfo)                                                                                \
    F(WebPAnimDecoderGetNext)                                                                                \
    F(WebPAnimDecoderNewInternal)                                                                            \
    F(WebPAnimDecoderOptionsInitInternal)                                                                    \
    F(WebPDemuxDelete)                                                                                       \
    F(WebPDemuxGetChunk)                                                                                     \
    F(WebPDemuxGetI)                                                                                         \
    F(WebPDemuxInternal)                                                                                     \
    F(WebPDemuxReleaseChunkIterator)                                                                         \
    F(WebPGetDemuxVersion)

// F(DGifOpen) becomes "decltype(&::DGifOpen) DGifOpen = nullptr;". The operand of decltype is not
// evaluated, so taking the type creates no link-time need for the library. The leading :: picks
// the header's function rather than the member being declared, and the semicolon is part of the
// macro because the lists have no separators.
#define PELORIM_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

struct TiffFunctions {
    // TIFFGetField, TIFFGetFieldDefaulted and TIFFSetField stay variadic as pointers, so the
    // compiler does not check the values after the tag. Callers must pass exactly the types
    // libtiff expects for that tag.
    PELORIM_TIFF_FUNCTIONS(PELORIM_FUNCTION_POINTER)
};

// Members carry the functions' own names, so a call written without the Gif(). prefix still
// compiles against the header's declaration, but then ties the program to the library at link
// time.
struct GifFunctions {
    PELORIM_GIF_FUNCTIONS(PELORIM_FUNCTION_POINTER)
};

// One table spans two libraries, so both lists have to be filled before any member is used.
struct WebpFunctions {
    PELORIM_WEBP_FUNCTIONS(PELORIM_FUNCTION_POINTER)
    PELORIM_WEBP_DEMUX_FUNCTIONS(PELORIM_FUNCTION_POINTER)

    // The headers' inline entry points, which pass the version compiled against.
    VP8StatusCode WebPGetFeatures(const std::uint8_t* data, std::size_t size,
                                  WebPBitstreamFeatures* features) const {
        // Inside the struct this name means the member pointer, which hides the header's function
        // of the same name. The library compares the version passed with its own and answers with
        // an error status when they are incompatible.
        return WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
    }
    WebPDemuxer* WebPDemux(const WebPData* data) const {
        // The 0 refuses partial data, so a truncated file gives null rather than a demuxer for the
        // part that arrived. The null means that the parse state is not reported. The demuxer
        // points into the data, which must outlive it, and is freed with WebPDemuxDelete.
        return WebPDemuxInternal(data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
    }
    int WebPAnimDecoderOptionsInit(WebPAnimDecoderOptions* options) const {
        // Overwrites the options with defaults, so it has to run before a caller sets fields of
        // its own. It returns 0 on a version mismatch.
        return WebPAnimDecoderOptionsInitInternal(options, WEBP_DEMUX_ABI_VERSION);
    }
    WebPAnimDecoder* WebPAnimDecoderNew(const WebPData* data, const WebPAnimDecoderOptions* options) const {
        // Returns null on failure. The data must stay unchanged for as long as the decoder lives,
        // and WebPAnimDecoderDelete frees it.
        return WebPAnimDecoderNewInternal(data, options, WEBP_DEMUX_ABI_VERSION);
    }
};

#undef PELORIM_FUNCTION_POINTER

// The three tables become available together: a missing WebP function also leaves TIFF and GIF
// without theirs.
struct CodecLibraries {
    TiffFunctions tiff;
    GifFunctions gif;
    WebpFunctions webp;
};

// Loads the libraries on the first call, by the names this build was linked
// against; null when one cannot be loaded or lacks a function (and on every
// later call then too).
const CodecLibraries* LoadCodecLibraries();

// The tables, once LoadCodecLibraries has succeeded.
inline const TiffFunctions& Tiff() {
    // The pointer is not tested here, so calling this without a successful load is undefined
    // behaviour.
    return LoadCodecLibraries()->tiff;
}
inline const GifFunctions& Gif() {
    return LoadCodecLibraries()->gif;
}
inline const WebpFunctions& Webp() {
    return LoadCodecLibraries()->webp;
}

} // namespace imaging
