// Pixel measures as ints, for scroll bars and rectangles. A line of 138
// million characters is wider than an int can count in pixels, and casting
// such a width to int is undefined: these clamp it instead.
#pragma once

#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace qorvane::app {

// Far enough for any screen, with room left to add a screen's width to it.
inline constexpr int kPixelLimit = 1 << 30;

// The nearest int to `value`, clamped to ±kPixelLimit; 0 for NaN.
inline int toPixels(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::lround(std::clamp<double>(value, -kPixelLimit, kPixelLimit)));
}

// The smallest int rectangle holding `rect`, clamped like toPixels.
inline QRect toPixels(const QRectF& rect) {
    const int left = toPixels(std::floor(rect.left()));
    const int top = toPixels(std::floor(rect.top()));
    return QRect(QPoint(left, top),
                 QPoint(toPixels(std::ceil(rect.right())) - 1, toPixels(std::ceil(rect.bottom())) - 1));
}

}  // namespace qorvane::app
