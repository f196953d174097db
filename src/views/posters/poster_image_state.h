#pragma once
// A poster picture loaded through the image cache: the placeholder while it loads, exactly one
// retry 3 s after a passing failure, and the fallback picture for an unusable address, a 404 or
// 410 answer, or a failed retry.

#include "platform/image_cache.h"
#include "views/posters/picture.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class PosterImageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(quenna::ImageCache* imageCache READ imageCache WRITE setImageCache NOTIFY imageCacheChanged)
    // The box the poster is drawn in, in logical pixels; not a number, infinite or not above 0
    // means unbounded on that side.
    Q_PROPERTY(double boxWidth READ boxWidth WRITE setBoxWidth NOTIFY boxWidthChanged)
    Q_PROPERTY(double boxHeight READ boxHeight WRITE setBoxHeight NOTIFY boxHeightChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY
                   devicePixelRatioChanged)
    // How long a passing failure waits before the one retry.
    Q_PROPERTY(int retryDelayMs READ retryDelayMs WRITE setRetryDelayMs NOTIFY retryDelayMsChanged)

    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The poster, or the fallback picture once the poster is given up.
    Q_PROPERTY(quenna::Picture picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(int attempt READ attempt NOTIFY attemptChanged)
    Q_PROPERTY(QString identityKey READ identityKey NOTIFY identityKeyChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(bool retryScheduled READ retryScheduled NOTIFY retryScheduledChanged)

public:
    enum class Status { Loading, Ready, Fallback };
    Q_ENUM(Status)

    static constexpr int kDefaultRetryDelayMs = 3000;

    explicit PosterImageState(QObject* parent = nullptr);
    ~PosterImageState() override;

    QString url() const { return m_url; }
    void setUrl(const QString& url);
    ImageCache* imageCache() const { return m_cache; }
    void setImageCache(ImageCache* cache);
    double boxWidth() const { return m_boxWidth; }
    void setBoxWidth(double width);
    double boxHeight() const { return m_boxHeight; }
    void setBoxHeight(double height);
    double devicePixelRatio() const { return m_dpr; }
    void setDevicePixelRatio(double ratio);
    int retryDelayMs() const { return m_retryDelayMs; }
    void setRetryDelayMs(int ms);

    Status status() const { return m_status; }
    QImage image() const { return m_image; }
    Picture picture() const { return {m_image}; }
    int attempt() const { return m_attempt; }
    // The trimmed address, "#" and the attempt: a retry is a fresh load.
    QString identityKey() const;
    QString failure() const { return m_failure; }
    bool retryScheduled() const { return m_retryTimer.isActive(); }

    void classBegin() override {}
    void componentComplete() override;

    // The neutral picture shown for a missing poster (assets/no.jpg).
    static const QImage& fallbackImage();

Q_SIGNALS:
    void urlChanged();
    void imageCacheChanged();
    void boxWidthChanged();
    void boxHeightChanged();
    void devicePixelRatioChanged();
    void retryDelayMsChanged();
    void statusChanged();
    void pictureChanged();
    void attemptChanged();
    void identityKeyChanged();
    void failureChanged();
    void retryScheduledChanged();

private:
    void restart();
    void scheduleLoad();
    void maybeLoad();
    void startLoad();
    // Schedules the one retry; false when it is not allowed.
    bool scheduleRetry(const QString& description);
    QCoro::Task<void> load(quint64 generation, QString address, QSize size);
    void setStatus(Status status);
    // What the view reads of the load, as last announced; announce() signals what moved since.
    struct Shown {
        Status status = Status::Loading;
        qint64 pictureKey = 0;
        QString identityKey;
        int attempt = 0;
        QString failure;
        bool retryScheduled = false;
    };
    void announce();

    QString m_url;
    QPointer<ImageCache> m_cache;
    double m_boxWidth = 0;
    double m_boxHeight = 0;
    double m_dpr = 1;
    int m_retryDelayMs = kDefaultRetryDelayMs;
    bool m_complete = false;
    bool m_loadQueued = false;
    bool m_inFlight = false;

    Status m_status = Status::Loading;
    QImage m_image;
    QString m_failure;
    int m_attempt = 0;
    QString m_retryAddress;
    QTimer m_retryTimer;
    // Bumped whenever a load's answer would no longer be wanted.
    quint64 m_generation = 0;
    Shown m_announced;
    // The decode size of the last load, to reload only when the box asks for more pixels.
    QSize m_loadedSize;
};

} // namespace quenna
