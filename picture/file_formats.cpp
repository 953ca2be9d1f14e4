/*
 * Maps file extensions and class names to picture kinds and builds file dialog filters from the
 * same list. Kinds first declare themselves in a fixed table, and constructing the registry copies
 * the declared rows, so later declarations do not reach an existing registry. Searches and filters
 * run from the newest entry to the oldest, which lets a later registration override an earlier
 * one. After FreeFileFormats, the next GetFileFormats builds a new registry from the table alone.
 */
#include "picture/file_formats.h"

#include <array>
#include <cctype>
#include <iterator>

#include "picture/graphic.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

namespace {

struct DefaultFormat {
    const char* Extension;
    int DescResID;
    TGraphicClass GraphicClass;
};

// A function-local static exists by the time of its first call, so kinds may declare themselves
// during static initialisation in any order.
std::array<DefaultFormat, 6>& DefaultFormats() {
    static std::array<DefaultFormat, 6> formats{{
        {"wmf", SVMetafiles, nullptr},
        {"emf", SVEnhMetafiles, nullptr},
        {"ico", SVIcons, nullptr},
        {"tiff", SVTIFFImages, nullptr},
        {"tif", SVTIFFImages, nullptr},
        {"bmp", SVBitmaps, nullptr},
    }};
    return formats;
}

std::unique_ptr<TFileFormatsList>& Registry() {
    static std::unique_ptr<TFileFormatsList> registry;
    return registry;
}

} // namespace

std::string LowerCaseExtension(std::string_view ext) {
    std::string out(ext);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void DeclareDefaultFileFormat(std::string_view ext, TGraphicClass graphicClass) {
    for (auto& f : DefaultFormats())
        if (ext == f.Extension)
            f.GraphicClass = graphicClass;
}

TFileFormatsList::TFileFormatsList() {
    for (const auto& f : DefaultFormats())
        if (f.GraphicClass != nullptr)
            Add(f.Extension, LoadStr(f.DescResID), 0, f.GraphicClass);
}

void TFileFormatsList::Add(std::string_view ext, std::string_view desc, int descID,
                           TGraphicClass graphicClass) {
    FItems.push_back(std::make_unique<TFileFormat>(
        TFileFormat{graphicClass, LowerCaseExtension(ext), std::string(desc), descID}));
}

TGraphicClass TFileFormatsList::FindExt(std::string_view ext) const {
    std::string probe = LowerCaseExtension(ext);
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->Extension == probe && !(*it)->NameOnly)
            return (*it)->GraphicClass;
    return nullptr;
}

TGraphicClass TFileFormatsList::FindClassName(std::string_view className) const {
    // Entries marked NameOnly count here, unlike in FindExt.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->GraphicClass->Name == className)
            return (*it)->GraphicClass;
    return nullptr;
}

void TFileFormatsList::Remove(TGraphicClass graphicClass) {
    // Counting down keeps the indexes still to be visited valid after an erase. Kinds derived from
    // graphicClass go too.
    for (auto i = FItems.size(); i-- > 0;)
        if (FItems[i]->GraphicClass->InheritsFrom(graphicClass))
            FItems.erase(FItems.begin() + static_cast<long>(i));
}

void TFileFormatsList::ReadExtensionsAs(TGraphicClass kind) {
    std::vector<std::unique_ptr<TFileFormat>> byName;
    for (const auto& item : FItems) {
        if (item->NameOnly || item->GraphicClass == kind)
            continue;
        byName.push_back(std::make_unique<TFileFormat>(TFileFormat{item->GraphicClass, "", "", 0, true}));
        item->GraphicClass = kind;
    }
    // Going in at the front makes the name-only entries the oldest. With wmf read as A and bmp as
    // B, the list becomes A, B by name, then wmf and bmp both read as the new kind.
    FItems.insert(FItems.begin(), std::make_move_iterator(byName.begin()),
                  std::make_move_iterator(byName.end()));
}

void TFileFormatsList::BuildFilterStrings(TGraphicClass graphicClass, std::string& descriptions,
                                          std::string& filters) {
    descriptions.clear();
    filters.clear();
    int count = 0;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        TFileFormat& f = **it;
        if (!f.GraphicClass->InheritsFrom(graphicClass) || f.Extension.empty() || f.NameOnly)
            continue;
        if (count != 0) {
            descriptions += '|';
            filters += ';';
        }
        // A description given by resource is loaded on first use and kept in the entry.
        if (f.Description.empty() && f.DescResID != 0)
            f.Description = LoadStr(f.DescResID);
        // The "%1:s" takes the second argument again: description D with extension bmp gives "D
        // (*.bmp)|*.bmp".
        descriptions += Format("%s (*.%s)|*.%1:s", {f.Description, f.Extension});
        filters += Format("*.%s", {f.Extension});
        ++count;
    }
    // Two or more formats get a leading entry that matches them all, its patterns joined as in
    // "*.bmp;*.tif"; a single format needs none.
    if (count > 1)
        descriptions = Format("%s (%s)|%1:s|", {LoadStr(SAllFilter), filters}) + descriptions;
}

TFileFormatsList& GetFileFormats() {
    auto& registry = Registry();
    if (!registry)
        registry = std::make_unique<TFileFormatsList>();
    return *registry;
}

TFileFormatsList* FileFormats() {
    return Registry().get();
}

void FreeFileFormats() {
    Registry().reset();
}

std::string GraphicFilter(TGraphicClass graphicClass) {
    std::string descriptions;
    std::string filters;
    GetFileFormats().BuildFilterStrings(graphicClass, descriptions, filters);
    return descriptions;
}
