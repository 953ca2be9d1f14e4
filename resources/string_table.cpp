// The program's string table: messages in English, interface texts in Portuguese.
// Linked whole into every program, so that the table is registered before
// main runs and every layer finds its texts.
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

namespace {

// Callers fill in the placeholders, so their number, kind and order are part of each entry.
// SPictureDesc with 32 and 32 gives " (32x32)", its leading space included, and SUnknownExtension
// supplies the dot itself, so "PNG" ends up as "(.PNG)". SInvalidImage and SInvalidImagePreview
// are separate ids with the same text, so changing one leaves the other as it was.
constexpr StringTableEntry kProgramStrings[] = {
    {SChangeJPGSize, "Cannot change the size of a JPEG image"},
    {SJPEGError, "JPEG error #%d"},
    {SJPEGImageFile, "JPEG Image File"},
    {SAllFilter, "All"},
    {SIconToClipboard, "Clipboard does not support Icons"},
    {SVMetafiles, "Metafiles"},
    {SVEnhMetafiles, "Enhanced Metafiles"},
    {SVIcons, "Icons"},
    {SVBitmaps, "Bitmaps"},
    {SVTIFFImages, "TIFF Images"},
    {SInvalidPixelFormat, "Invalid pixel format"},
    {SInvalidImage, "Invalid image"},
    {SScanLine, "Scan line index out of range"},
    {SChangeIconSize, "Cannot change the size of an icon"},
    {SChangeWICSize, "Cannot change the size of a WIC Image"},
    {SUnknownExtension, "Unknown picture file extension (.%s)"},
    {SUnknownClipboardFormat, "Unsupported clipboard format"},
    {SOutOfResources, "Out of system resources"},
    {SInvalidBitmap, "Bitmap image is not valid"},
    {SInvalidIcon, "Icon image is not valid"},
    {SInvalidMetafile, "Metafile is not valid"},
    {SReadError, "Stream read error"},
    {SWriteError, "Stream write error"},
    {SFCreateErrorEx, "Cannot create file \"%s\". %s"},
    {SFOpenErrorEx, "Cannot open file \"%s\". %s"},
    {SOSError, "System Error.  Code: %d.\r\n%s%s"},
    {SUnkOSError, "A call to an OS function failed"},
    {SAssignError, "Cannot assign a %s to a %s"},
    {SApplicationError, "Application Error"},
    {SExceptionAt, "Exception %s in module %s at %s.\n%s"},
    {SPictureLabel, "Picture:"},
    {SPictureDesc, " (%dx%d)"},
    {SPreviewLabel, "Preview"},
    {SNoneLabel, "(None)"},
    {SInvalidImagePreview, "Invalid image"},
};

// The comma expression calls RegisterStringTable while this file's globals are initialized, then
// yields true just to have a value to store. The constexpr table is ready before that, but the
// order between source files is unspecified, so another file's global initializer cannot count on
// these texts.
[[maybe_unused]] const bool registered = (RegisterStringTable(kProgramStrings), true);

} // namespace
