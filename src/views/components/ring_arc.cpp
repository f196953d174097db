/*
 * Paints one round-capped arc from three properties; each setter ignores an unchanged value,
 * otherwise stores it, schedules a repaint and then signals.
 */
#include "views/components/ring_arc.h"

#include <QPainter>
#include <QPen>

namespace quenna {

RingArc::RingArc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RingArc::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void RingArc::setStrokeWidth(qreal width) {
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    update();
    Q_EMIT strokeWidthChanged();
}

void RingArc::setSweep(qreal sweep) {
    if (qFuzzyCompare(sweep, m_sweep))
        return;
    m_sweep = sweep;
    update();
    Q_EMIT sweepChanged();
}

void RingArc::paint(QPainter* painter) {
    // The pen is centred on the arc's line, so half its width would fall outside the item: at 40 ×
    // 40 with a stroke of 4, the box is 36 × 36.
    const qreal inset = m_strokeWidth / 2;
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts in sixteenths of a degree, counter-clockwise from three o'clock.
    painter->drawArc(box, 90 * 16, -qRound(m_sweep * 16));
}

} // namespace quenna
