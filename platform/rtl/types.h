/*
 * Integer points and rectangles compare field by field; a rectangle stores four edges and derives
 * its size from them.
 */
#pragma once
// Small value types shared by every layer.

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // Nothing orders the edges: Left 2 and Right 5 give 3, swapped they give -3.
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}
