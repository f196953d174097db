#pragma once
// Comparisons of window grabs for the tests that show video: whether a picture is there and
// whether it moved between two grabs.

#include <QImage>
#include <cstdlib>

namespace testing_support {

// Share of pixels that differ noticeably between two pictures of the same size.
inline double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                48)
                ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// Share of pixels brighter than near-black.
inline double brightShare(const QImage& image) {
    if (image.isNull())
        return 0;
    qint64 bright = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40)
                ++bright;
    return static_cast<double>(bright) / (static_cast<double>(image.width()) * image.height());
}

} // namespace testing_support
