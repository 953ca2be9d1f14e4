// Parse once: the record stream was walked when the handle was made, so the
// record boundaries hold; here each record's own fields are checked against
// its size, and point lists are widened into one pool.
#include "platform/gdi/playback/play_list.h"

#include <new>

namespace pelorim::gdi::playback {
namespace {

// Smallest size (header included) of the records the player reads; shorter
// ones are left out of the list.
std::uint32_t minimumSize(std::uint32_t type) {
    // Each size is where the fixed fields end, so variable data still needs its own check by
    // whoever reads it. EMR_CREATEPEN, for example, has its last field, the colour, at offset 24,
    // which gives 24 + 4 = 28. EMR_EXTCREATEPEN stops at 52, just after the count of style
    // entries, and the entries themselves are checked when the pen is made.
    switch (type) {
    case EMR_SAVEDC:
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_ABORTPATH:
    case EMR_REALIZEPALETTE:
    case EMR_SETMETARGN:
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
        return 8;
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT:
    case EMR_SELECTPALETTE:
    case EMR_SELECTCLIPPATH:
    case EMR_GDICOMMENT:
        return 12;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_OFFSETCLIPRGN:
    case EMR_EXTSELECTCLIPRGN:
    case EMR_CREATEPALETTE:
        return 16;
    case EMR_SETPIXELV:
        return 20;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_CREATEBRUSHINDIRECT:
        return 24;
    case EMR_CREATEPEN:
    case EMR_ANGLEARC:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        return 28;
    case EMR_SETWORLDTRANSFORM:
    case EMR_ROUNDRECT:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_FILLRGN:
        return 32;
    case EMR_MODIFYWORLDTRANSFORM:
    case EMR_SMALLTEXTOUT:
    case EMR_GRADIENTFILL:
        return 36;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
    case EMR_FRAMERGN:
    case EMR_POLYTEXTOUTA:
    case EMR_POLYTEXTOUTW:
        return 40;
    case EMR_EXTCREATEPEN:
        return 52;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
    case EMR_SETDIBITSTODEVICE:
        return 76;
    case EMR_STRETCHDIBITS:
        return 80;
    case EMR_BITBLT:
        return 100;
    case EMR_EXTCREATEFONTINDIRECTW:
        return 104;
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        return 108;
    case EMR_MASKBLT:
        return 128;
    case EMR_PLGBLT:
        return 140;
    default:
        return 0; // not played: kept out of the list
    }
}

// Relies on the 16-bit point types being numbered in one unbroken run, which includes the
// poly-poly and POLYDRAW forms.
bool isShortPoints(std::uint32_t type) {
    return (type >= EMR_POLYBEZIER16 && type <= EMR_POLYDRAW16);
}

struct PointRecordShape {
    bool poly = false;      // POLYPOLY*: polygon counts before the points
    bool drawTypes = false; // POLYDRAW*: a type byte per point after them
};

// A false result leaves shape untouched and sends the record to the minimumSize test instead.
bool pointRecordShape(std::uint32_t type, PointRecordShape& shape) {
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        shape = {};
        return true;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        shape = {true, false};
        return true;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        shape = {false, true};
        return true;
    default:
        return false;
    }
}

// Layout after the bounds (offset 24): [nPolys] count [polyCounts] points [types].
bool parsePoints(const RecordReader& r, std::uint32_t type, const PointRecordShape& shape, PlayList& list,
                 PlayRecord& out) {
    // With 16-bit points and two polygons of 3 and 4 points, the polygon count is at 24, the total
    // of 7 at 28, the counts at 32 and 36, and the points run from 40 to 68. Without polygons the
    // total is at 24 and the points start at 28.
    std::uint32_t at = 24;
    std::uint32_t polys = 0;
    if (shape.poly) {
        // In a record too short for this field the read gives 0, and the contains test that
        // follows then rejects the record.
        polys = r.u32(at);
        at += 4;
    }
    if (!r.contains(at, 4))
        return false;
    const std::uint32_t count = r.u32(at);
    at += 4;
    const std::uint64_t pointBytes = isShortPoints(type) ? 4 : 8;
    // The product is taken in 64 bits because a count of 0x40000001 times 4 would wrap to 4 in 32
    // bits and pass. Once this holds, the 32-bit step over the counts cannot wrap either.
    if (!r.contains(at, std::uint64_t(polys) * 4))
        return false;
    const std::uint32_t countsAt = at;
    at += polys * 4;
    // Last test before anything is added to the shared pools; it covers the points and the type
    // bytes together, so the loops below need no checks of their own.
    if (!r.contains(at, std::uint64_t(count) * pointBytes + (shape.drawTypes ? count : 0)))
        return false;
    // Positions are kept as indices, since the pools may move in memory as later records make them
    // grow.
    out.firstPoly = std::uint32_t(shape.drawTypes ? list.drawTypes.size() : list.polyCounts.size());
    if (shape.poly) {
        // Summed in 64 bits so that huge counts cannot wrap round to a small total.
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < polys; ++i) {
            const std::uint32_t n = r.u32(countsAt + 4 * i);
            sum += n;
            list.polyCounts.push_back(n);
        }
        // The counts are already in the pool by now, so a rejected record has to take its own back
        // out. A sum below the total is accepted.
        if (sum > count) {
            list.polyCounts.resize(out.firstPoly);
            return false;
        }
        out.polyCount = polys;
    }
    out.firstPoint = std::uint32_t(list.points.size());
    out.pointCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The casts through int16_t keep the sign: 0xFFFF becomes -1, not 65535.
        if (pointBytes == 4)
            list.points.push_back(
                POINTL{std::int16_t(r.u16(at + 4 * i)), std::int16_t(r.u16(at + 4 * i + 2))});
        else
            list.points.push_back(r.point(at + 8 * i));
    }
    if (shape.drawTypes) {
        // Five 16-bit points from offset 28 end at 48, so their type bytes are 48 to 52. The
        // pointer from at() is unchecked and relies on the contains test above.
        const std::uint8_t* types = r.at(at + std::uint32_t(count * pointBytes));
        list.drawTypes.insert(list.drawTypes.end(), types, types + count);
        out.polyCount = count;
    }
    return true;
}

void parseOne(const std::uint8_t* bytes, std::uint32_t offset, PlayList& list) {
    PlayRecord record;
    // Only the type and size are read through this 8-byte view; the reader made next is bounded by
    // the size found here.
    const RecordReader header(bytes + offset, 8);
    record.type = header.u32(0);
    record.size = header.u32(4);
    record.offset = offset;
    RecordReader r(bytes + offset, record.size);
    PointRecordShape shape;
    if (pointRecordShape(record.type, shape)) {
        // A point record that fails is dropped alone; parsing carries on with the next one.
        if (!parsePoints(r, record.type, shape, list, record))
            return;
    } else if (std::uint32_t minimum = minimumSize(record.type); minimum == 0 || record.size < minimum) {
        return;
    }
    list.records.push_back(record);
}

} // namespace

std::shared_ptr<const PlayList> parseRecords(const EnhMetafileObject& metafile) {
    auto list = std::make_shared<PlayList>();
    const std::uint8_t* bytes = metafile.bytes.data();
    try {
        list->records.reserve(metafile.layout.recordCount);
        // The walk at load guarantees every size and the end record's place.
        std::uint32_t at = metafile.layout.headerSize;
        // The header and the end record never enter the list, and the rest keep their file order.
        // The step uses the record's own size whether or not parseOne kept it, so the loop ends
        // only because no size is zero.
        while (at < metafile.layout.endRecordOffset) {
            parseOne(bytes, at, *list);
            at += RecordReader(bytes + at, 8).u32(4);
        }
    } catch (const std::bad_alloc&) {
        // A list cut short by lack of memory is discarded whole, so callers must handle null.
        return nullptr;
    }
    return list;
}

} // namespace pelorim::gdi::playback
