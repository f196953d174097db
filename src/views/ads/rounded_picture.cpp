#include "views/ads/rounded_picture.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace quenna {

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundedPicture::setSource(const QUrl& source) {
    if (source == m_source)
        return;
    m_source = source;
    const bool wasReady = ready();
    m_picture = {};
    m_scaled = {};
    // Only local files: a remote address is never fetched from here.
    if (source.isLocalFile()) {
        QImageReader reader(source.toLocalFile());
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (!picture.isNull() && picture.width() > 0 && picture.height() > 0)
            m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    setImplicitSize(m_picture.width(), m_picture.height());
    update();
    Q_EMIT sourceChanged();
    if (ready() != wasReady)
        Q_EMIT readyChanged();
}

void RoundedPicture::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void RoundedPicture::paint(QPainter* painter) {
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    // Scaled once per size with a smooth filter: a brush would sample a large picture bilinearly,
    // which shimmers when it is much smaller on screen.
    const QSize target = (size() * painter->device()->devicePixelRatioF()).toSize();
    if (m_scaled.size() != target)
        m_scaled = m_picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBrush brush(m_scaled);
    brush.setTransform(QTransform::fromScale(width() / target.width(), height() / target.height()));
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawPath(outline);
}

} // namespace quenna
