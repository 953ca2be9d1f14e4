// TransparentBlt: a stretched copy that leaves the destination alone where
// the source pixel has one colour.
#include "platform/gdi/blit_engine.h"
#include "platform/gdi/shared_source.h"

using namespace pelorim::gdi;

BOOL TransparentBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
                    int srcWidth, int srcHeight, UINT transparent) {
    DcObject* dst = lookupDc(dstHandle);
    if (!dst)
        return FALSE;
    DcObject* src = lookupDc(srcHandle);
    if (!src)
        return FALSE;
    Surface source = dcSurface(*src);
    const Surface target = dcSurface(*dst);
    if (width < 0 || height < 0 || !source.valid() || !source.holdsArea(srcX, srcY, srcWidth, srcHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!target.valid() || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return TRUE;
    SourceRows rows;
    if (!rows.detach(source, srcY, srcHeight, target))
        return FALSE;
    const AxisMap xs = mapAxis(x, width, target.width, srcX, srcWidth, source.width, false, true);
    const AxisMap ys = mapAxis(y, height, target.height, srcY, srcHeight, source.height, false, true);
    // The colour is compared as the source stores it, so that a colour the
    // source cannot hold exactly still matches its nearest stored form.
    const std::uint32_t key = source.format->decode(colorToValue(source, transparent)) & 0xFFFFFF;
    SourceConverter converter(source, src, target, dst);
    for (int j = 0; j < ys.count; ++j) {
        for (int i = 0; i < xs.count; ++i) {
            const std::uint32_t value = readValue(source, xs.src[std::size_t(i)], ys.src[std::size_t(j)]);
            if ((source.format->decode(value) & 0xFFFFFF) != key)
                writeValue(target, xs.dstStart + i, ys.dstStart + j, converter.convert(value));
        }
    }
    return TRUE;
}
