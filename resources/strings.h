/*
 * Names the numbers by which code asks for a text, while resources/string_table.cpp pairs each
 * with its wording, so a new text needs an entry in both.
 */
#pragma once
// Identifiers of the program's string table. The numbers are fixed: stored
// registrations and messages refer to them.

#include "platform/rtl/rtl_consts.h"

// Every value is written out because the numbers have gaps; an enumerator without one would take
// its predecessor's plus one.
enum StringId : int {
    SChangeJPGSize = 65197,
    SJPEGError = 65198,
    SJPEGImageFile = 65199,
    SAllFilter = 65243,
    SIconToClipboard = 65244,
    SVMetafiles = 65266,
    SVEnhMetafiles = 65267,
    SVIcons = 65268,
    SVBitmaps = 65269,
    SVTIFFImages = 65270,
    SInvalidPixelFormat = 65312,
    SInvalidImage = 65313,
    SScanLine = 65314,
    SChangeIconSize = 65315,
    SChangeWICSize = 65316,
    SUnknownExtension = 65317,
    SUnknownClipboardFormat = 65318,
    SOutOfResources = 65319,
    SInvalidBitmap = 65341,
    SInvalidIcon = 65342,
    SInvalidMetafile = 65343,
    SApplicationError = 65423,
    SExceptionAt = 65424,
    SPictureLabel = 65430,
    SPictureDesc = 65431,
    SPreviewLabel = 65432,
    SNoneLabel = 65433,
    SInvalidImagePreview = 65434,
};
