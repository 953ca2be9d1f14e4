#pragma once
// The registry of picture file formats: ties extensions to picture kinds and
// builds the file dialog's filter.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picture/graphic_class.h"

struct TFileFormat {
    TGraphicClass GraphicClass;
    std::string Extension; // lower-cased, without the full stop
    std::string Description;
    int DescResID;
    // Found by its class name only, not by its extension (which another kind reads).
    bool NameOnly = false;
};
using PFileFormat = TFileFormat*;

class TFileFormatsList {
  public:
    // Adds the default entries of the picture kinds that declared one, in their fixed order.
    TFileFormatsList();

    void Add(std::string_view ext, std::string_view desc, int descID, TGraphicClass graphicClass);
    TGraphicClass FindExt(std::string_view ext) const;
    TGraphicClass FindClassName(std::string_view className) const;
    void Remove(TGraphicClass graphicClass);
    // Every extension read as `kind` from now on, in the place and with the
    // description it had; the kinds it was read as before stay findable by
    // their class names (pictures stored in the program name them), behind
    // any registered later.
    void ReadExtensionsAs(TGraphicClass kind);
    void BuildFilterStrings(TGraphicClass graphicClass, std::string& descriptions, std::string& filters);

    std::size_t Count() const { return FItems.size(); }
    const TFileFormat& operator[](std::size_t i) const { return *FItems[i]; }

  private:
    std::vector<std::unique_ptr<TFileFormat>> FItems; // oldest first
};

// The one registry, created on first use.
TFileFormatsList& GetFileFormats();
// The registry when it exists, else nullptr.
TFileFormatsList* FileFormats();
// Frees the registry; the picture model's shutdown calls it.
void FreeFileFormats();

// The filter of every registered kind that is, or derives from, graphicClass.
std::string GraphicFilter(TGraphicClass graphicClass);

// A picture kind announces its place among the registry's default entries
// (wmf, emf, ico, tiff, tif, bmp) before the registry is first created.
void DeclareDefaultFileFormat(std::string_view ext, TGraphicClass graphicClass);

// Lower-cases the way the registry compares extensions.
std::string LowerCaseExtension(std::string_view ext);
