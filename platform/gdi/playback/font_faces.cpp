// Face names metafiles ask for, mapped to faces installed with the program
// (scripts/debian-packages.txt) that keep the same character widths, so text
// laid out for the original fonts still fits its boxes. The table is explicit
// so the result does not depend on what fontconfig would guess.
#include "platform/gdi/playback/objects.h"

#include <QFontDatabase>

namespace pelorim::gdi::playback {
namespace {

struct FaceSubstitute {
    const char* requested; // lower case
    const char* installed;
};

constexpr FaceSubstitute kSubstitutes[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"ms shell dlg 2", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"system", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"calibri", "Carlito"},
    {"cambria", "Caladea"},
    // Symbol and Wingdings have no metric-compatible free face; their
    // letters come out as the plain characters of the default face.
    {"symbol", "DejaVu Sans"},
    {"wingdings", "DejaVu Sans"},
};

constexpr const char* kDefaultFace = "Liberation Sans";
constexpr const char* kLastResortFace = "DejaVu Sans";

} // namespace

QString substituteFace(const QString& requested) {
    const QString key = requested.trimmed().toLower();
    for (const FaceSubstitute& s : kSubstitutes)
        if (key == QLatin1String(s.requested))
            return QString::fromLatin1(s.installed);
    if (!key.isEmpty() && QFontDatabase::hasFamily(requested))
        return requested;
    return QString::fromLatin1(QFontDatabase::hasFamily(QString::fromLatin1(kDefaultFace)) ? kDefaultFace
                                                                                           : kLastResortFace);
}

} // namespace pelorim::gdi::playback
