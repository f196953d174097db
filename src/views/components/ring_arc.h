#pragma once
// The arc of an indeterminate progress ring, painted once at its size; the ring spins it by
// rotating the item, so a running ring costs no painting per frame.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class RingArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    // Degrees of the circle drawn, clockwise from the top.
    Q_PROPERTY(qreal sweep READ sweep WRITE setSweep NOTIFY sweepChanged)

public:
    explicit RingArc(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal sweep() const { return m_sweep; }
    void setSweep(qreal sweep);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeWidthChanged();
    void sweepChanged();

private:
    QColor m_color = Qt::black;
    qreal m_strokeWidth = 3;
    qreal m_sweep = 270;
};

} // namespace quenna
