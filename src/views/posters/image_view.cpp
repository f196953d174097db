/*
 * Draws an already decoded picture as one textured scene-graph node that covers the item, cropped
 * around the centre. The setter stores the image and requests a repaint; updatePaintNode uploads a
 * texture only when the image or the node is new.
 */
#include "views/posters/image_view.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace quenna {

ImageView::ImageView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void ImageView::setPicture(const Picture& picture) {
    if (picture.image.cacheKey() == m_image.cacheKey())
        return;
    m_image = picture.image;
    m_imageDirty = true;
    Q_EMIT pictureChanged();
    update();
}

QRectF ImageView::coverSource(const QSizeF& imageSize, const QSizeF& boxSize) {
    if (imageSize.isEmpty() || boxSize.isEmpty())
        return QRectF(QPointF(0, 0), imageSize);
    // The larger ratio leaves neither side uncovered: a 200x300 picture in a 100x100 box gives
    // 0.5, so a 200x200 part starting at (0, 50) is shown.
    const double scale = std::max(boxSize.width() / imageSize.width(), boxSize.height() / imageSize.height());
    const QSizeF shown(boxSize.width() / scale, boxSize.height() / scale);
    return QRectF(QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2),
                  shown);
}

QSGNode* ImageView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it is replaced or the node goes, so nothing here frees
        // it.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageDirty = true;
    }
    if (m_imageDirty) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageDirty = false;
    }
    node->setRect(boundingRect());
    node->setSourceRect(coverSource(m_image.size(), size()));
    return node;
}

} // namespace quenna
