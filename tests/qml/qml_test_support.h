#pragma once
// What the QML tests work against: the application's real services on a temporary profile, a
// local HTTP server that serves posters (and failures) and counts the requests it gets, and ad
// items with cached pictures.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/detail/related_titles_model.h"
#include "support/local_http_server.h"
#include "views/ads/ad_list_model.h"
#include "views/posters/video_grid_model.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testing_support {

class QmlTestSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(quenna::AppServices* services READ services CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    QmlTestSupport();
    ~QmlTestSupport() override;

    quenna::AppServices* services() const { return &m_context->services(); }
    QStringList openedUrls() const { return m_opened; }

    // An address on the local server: "ok" answers a 1280 × 720 picture, "404", "410" and "500"
    // answer with that status. name makes the address unique for a test.
    Q_INVOKABLE QString posterUrl(const QString& kind, const QString& name) const;
    // How many requests the server has had for the address's path.
    Q_INVOKABLE int requestCount(const QString& url) const;
    // An ad item; with a picture it has a cached image file of the given size (undecodable when
    // broken is true).
    Q_INVOKABLE QVariant adItem(const QString& title, const QString& url, bool withPicture,
                                bool broken = false, QSize pictureSize = QSize(640, 160));
    // Drops the decoded pictures the image cache keeps, so that the next load asks the server.
    Q_INVOKABLE void clearImageMemory();
    // A text value of the profile's preference store ("" when absent), and writing one behind the
    // services' back.
    Q_INVOKABLE QString storedText(const QString& key) const;
    Q_INVOKABLE void storeText(const QString& key, const QString& value);
    // A grid of titles "v1" … whose posters this server answers; it lives as long as this object.
    Q_INVOKABLE quenna::VideoGridModel* videoGrid(int titles);
    // Related titles "片0" … of the type "剧集", without a like ad; it lives as long as this object.
    Q_INVOKABLE quenna::RelatedTitlesModel* relatedTitles(int titles);
    // A list of the given ad items (adItem values); it lives as long as this object.
    Q_INVOKABLE quenna::AdListModel* adList(const QVariantList& items);
    // A title as a list shows it.
    Q_INVOKABLE quenna::VideoSummary title(const QString& source, const QString& id, const QString& name,
                                           const QString& type, const QString& year) const;
    // Poster ads (ad items) arriving in a grid, as a screen hands them over.
    Q_INVOKABLE void setGridAds(quenna::VideoGridModel* grid, const QVariantList& ads);

Q_SIGNALS:
    void openedUrlsChanged();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<quenna::AppContext> m_context;
    LocalHttpServer m_server;
    mutable QMutex m_mutex;
    QMap<QString, int> m_requests;
    QByteArray m_picture;
    QStringList m_opened;
    int m_files = 0;
};

} // namespace testing_support
