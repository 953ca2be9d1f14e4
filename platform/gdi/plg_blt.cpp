// PlgBlt: the source area copied onto a parallelogram, each destination
// pixel reading the source pixel its centre falls on, optionally through a
// monochrome mask (copied where the mask is 1).
#include "platform/gdi/blit_engine.h"
#include "platform/gdi/shared_source.h"

#include <algorithm>
#include <cmath>

using namespace pelorim::gdi;

// Works backwards from the target: each pixel centre in the parallelogram's bounding box, clipped
// to the target, is mapped to fractions u and v of the source area. Those fractions choose the
// source pixel and, at the same offset, the mask bit. Handles and arguments are checked first, and
// a source that overlaps the target is set aside before the first write. Pixels that fall outside
// the source or the mask are skipped, not treated as errors.
BOOL PlgBlt(HDC dstHandle, const POINT* points, HDC srcHandle, int srcX, int srcY, int width, int height,
            HBITMAP mask, int maskX, int maskY) {
    DcObject* dst = lookupDc(dstHandle);
    if (!dst)
        return FALSE;
    DcObject* src = lookupDc(srcHandle);
    if (!src)
        return FALSE;
    Surface maskSurface;
    if (mask) {
        BitmapObject* maskBitmap = lookupBitmap(mask);
        if (!maskBitmap)
            return FALSE;
        if (maskBitmap->format.bpp != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        maskSurface = maskBitmap->surface();
    }
    Surface source = dcSurface(*src);
    const Surface target = dcSurface(*dst);
    if (!points || width < 0 || height < 0 || !source.valid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must outlive the loop, since source may point into its storage afterwards. The call may also
    // rewrite srcY, so later code has to use the changed value.
    SourceRows rows;
    if (!rows.detach(source, srcY, height, target))
        return FALSE;
    // Source pixel (u, v) of the area covers P0 + u / width (P1 - P0) + v / height (P2 - P0).
    const double ax = double(points[1].x) - points[0].x, ay = double(points[1].y) - points[0].y;
    const double bx = double(points[2].x) - points[0].x, by = double(points[2].y) - points[0].y;
    // Zero when the three points lie on one line, which leaves no area to fill. A mirrored
    // parallelogram gives a negative value, and dividing by it still yields correct fractions.
    const double det = ax * by - ay * bx;
    if (!target.valid() || width == 0 || height == 0 || det == 0)
        return TRUE;
    // The fourth corner is P1 + P2 - P0.
    const double xs[4] = {double(points[0].x), double(points[1].x), double(points[2].x), points[1].x + bx};
    const double ys[4] = {double(points[0].y), double(points[1].y), double(points[2].y), points[1].y + by};
    // Clamping happens in double, before the cast, so far-off corners cannot overflow int. Corners
    // from 10 to 20 with a limit of 15 give 10 to 15.
    const auto span = [](const double* v, int limit) {
        const double lo = std::floor(*std::min_element(v, v + 4)),
                     hi = std::ceil(*std::max_element(v, v + 4));
        return std::pair<int, int>(int(std::clamp(lo, 0.0, double(limit))),
                                   int(std::clamp(hi, 0.0, double(limit))));
    };
    const auto [left, right] = span(xs, target.width);
    const auto [top, bottom] = span(ys, target.height);
    SourceConverter converter(source, src, target, dst);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double qx = x + 0.5 - points[0].x, qy = y + 0.5 - points[0].y;
            // Solves q = u * a + v * b. With P0 (0,0), P1 (4,0) and P2 (0,2), pixel (1,0) has q =
            // (1.5, 0.5) and det 8, so u = 0.375 and v = 0.25; an 8x4 source area then gives du =
            // 3 and dv = 1.
            const double u = (qx * by - qy * bx) / det, v = (ax * qy - ay * qx) / det;
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1))
                continue;
            const std::int64_t du = std::int64_t(u * width), dv = std::int64_t(v * height);
            // Summed in 64 bits, as srcX or srcY near the int limits would overflow otherwise.
            const std::int64_t sx = srcX + du, sy = srcY + dv;
            if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height)
                continue;
            if (mask) {
                const std::int64_t mx = maskX + du, my = maskY + dv;
                if (mx < 0 || my < 0 || mx >= maskSurface.width || my >= maskSurface.height ||
                    readValue(maskSurface, int(mx), int(my)) == 0)
                    continue;
            }
            writeValue(target, x, y, converter.convert(readValue(source, int(sx), int(sy))));
        }
    }
    return TRUE;
}
