#pragma once
// A picture from a local file, stretched over the item and drawn with rounded, antialiased corners.
// The ads' pictures are files the ad service has already downloaded; like an image item showing a
// local file, the file is read as soon as the address is set, so the view's size is known at once.

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // True once the file has been read and decoded into a picture with an area.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit RoundedPicture(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool ready() const { return !m_picture.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void readyChanged();

private:
    QUrl m_source;
    qreal m_radius = 0;
    QImage m_picture;
    QImage m_scaled; // m_picture at the size last painted
};

} // namespace quenna
