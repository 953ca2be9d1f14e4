#pragma once
// Thumbnails for file managers (pelorim-render --fit N): the picture's larger
// side becomes N, its proportions kept, shrunk smoothly. Icons and codec
// pictures with alpha keep it; every other picture lies on a background.
#include <optional>
#include <string>

#include "platform/gdi/gdi.h"
#include "tools/render_output.h"

class TPicture;

struct Thumbnail {
    RenderedSurface Surface;
    bool Alpha = false; // the surface's top bytes are premultiplied alpha
};

// Whether the registry reads this file name as a JPEG picture.
bool IsJpegFileName(const std::string& fileName);
// Whether the registry reads this file name as a metafile.
bool IsMetafileFileName(const std::string& fileName);
// A JPEG file decoded at the library's smallest scale that still covers the
// thumbnail, read from the file a block at a time.
Thumbnail JpegThumbnail(const std::string& fileName, int fit);

// A TIFF file (as the registry names files) whose first page is plain strips
// the right way up, read from the file and shrunk strip by strip, so that
// neither the file nor the picture is held whole; nothing for any other file,
// which then goes the viewer's way. `background` as for PictureThumbnail.
std::optional<Thumbnail> StreamedTiffThumbnail(const std::string& fileName, int fit,
                                               std::optional<COLORREF> background);

// Loads through the picture holder as the viewer does, except that an icon
// chooses its image for the thumbnail instead of the screen's icon size: by
// the same rule, aimed at the smallest of its images that covers (fit, fit),
// so that the image is shrunk to the thumbnail, never enlarged.
void LoadForThumbnail(TPicture& picture, const std::string& fileName, int fit);
// The thumbnail of a loaded picture. `background`, when given, is put under
// pictures with alpha too; without it only opaque pictures get white.
Thumbnail PictureThumbnail(TPicture& picture, int fit, std::optional<COLORREF> background);
