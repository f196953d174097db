#pragma once
// A decoded picture handed from C++ through QML to the item that draws it. A value type of its own,
// so that QML passes it on as what it is rather than as an image type it does not describe.

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenna {

struct Picture {
    Q_GADGET
    QML_VALUE_TYPE(picture)

public:
    QImage image;
    bool operator==(const Picture& other) const { return image.cacheKey() == other.image.cacheKey(); }
};

} // namespace quenna
