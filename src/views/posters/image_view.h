#pragma once
// Draws a decoded picture that C++ already holds (a poster from the image cache) in its box,
// cropped to cover it with the aspect ratio kept.

#include "views/posters/picture.h"

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ImageView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenna::Picture picture READ picture WRITE setPicture NOTIFY pictureChanged)

public:
    explicit ImageView(QQuickItem* parent = nullptr);

    Picture picture() const { return {m_image}; }
    void setPicture(const Picture& picture);

    // The part of a picture of imageSize that covers a box of boxSize (centred crop).
    static QRectF coverSource(const QSizeF& imageSize, const QSizeF& boxSize);

Q_SIGNALS:
    void pictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QImage m_image;
    bool m_imageDirty = false;
};

} // namespace quenna
