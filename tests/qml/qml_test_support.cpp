/*
 * Builds the fixture that QML tests drive: an application context on a temporary directory, plus a
 * local server that answers poster requests with one PNG held in memory or with a status code. A
 * poster's path links the parts: posterUrl composes it, the server's handler counts it and
 * requestCount looks it up. The handler runs on a server thread, so the counts are shared under
 * m_mutex. The model factories give their results this object as parent, which keeps the QML
 * engine from collecting them.
 */
#include "qml_test_support.h"

#include "platform/image_cache.h"
#include "platform/preference_store.h"
#include "views/ads/ad_layout.h"

#include <QBuffer>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QUrl>

namespace testing_support {

// The PNG is encoded before the server starts and is not changed afterwards, which is why the
// handler can read m_picture without taking the lock.
QmlTestSupport::QmlTestSupport() {
    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(QColor(0x22, 0x66, 0xaa));
    QBuffer buffer(&m_picture);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // The launcher records the address instead of opening anything, and its signal lets QML
    // bindings on openedUrls update.
    m_context = quenna::AppContext::create(
        quenna::Paths(m_dir.path()), {.builtinApiLists = QStringList{}, .launcher = [this](const QUrl& url) {
                                          m_opened.append(url.toString());
                                          Q_EMIT openedUrlsChanged();
                                          return true;
                                      }});

    // The first group of the pattern selects the answer: "/poster/404/a.png" gives kind "404",
    // hence that status, while "ok" gives the picture. The second group only keeps addresses
    // distinct.
    m_server.server().Get(R"(/poster/(\w+)/(.*))",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              {
                                  // The inner scope releases the lock before the answer is built,
                                  // so a body being copied does not hold up requestCount or
                                  // another request.
                                  QMutexLocker lock(&m_mutex);
                                  ++m_requests[QString::fromStdString(request.path)];
                              }
                              const std::string kind = request.matches[1];
                              if (kind == "ok") {
                                  response.set_content(m_picture.toStdString(), "image/png");
                                  return;
                              }
                              // A kind other than "ok" must be a number, because std::stoi throws
                              // on anything that does not start with one.
                              response.status = std::stoi(kind);
                              response.set_content("no", "text/plain");
                          });
    m_server.start();
}

QmlTestSupport::~QmlTestSupport() = default;

QString QmlTestSupport::posterUrl(const QString& kind, const QString& name) const {
    return m_server.base() + QStringLiteral("/poster/") + kind + QLatin1Char('/') + name +
           QStringLiteral(".png");
}

// Reduces the address to its path, the key the handler counts under, so host, port and query play
// no part. A path never requested gives 0.
int QmlTestSupport::requestCount(const QString& url) const {
    QMutexLocker lock(&m_mutex);
    return m_requests.value(QUrl(url.trimmed()).path());
}

QVariant QmlTestSupport::adItem(const QString& title, const QString& url, bool withPicture, bool broken,
                                QSize pictureSize) {
    quenna::AdItem item;
    // The counter grows for items without a picture too, so marks stay distinct: "c11", "c12", and
    // "c110" for the tenth. The picture's file name reuses the same number.
    item.mark = QStringLiteral("c1") + QString::number(++m_files);
    item.status = QStringLiteral("1");
    item.title = title;
    item.url = url;
    if (withPicture) {
        item.localPic = m_dir.filePath(QStringLiteral("ad-%1.png").arg(m_files));
        if (broken) {
            // The file exists under a picture's name but holds plain text, so it is loading that
            // fails, not finding it. Leaving the scope closes the file and flushes the text.
            QFile file(item.localPic);
            file.open(QIODevice::WriteOnly);
            file.write("not a picture");
        } else {
            QImage image(pictureSize, QImage::Format_RGB32);
            image.fill(QColor(0xff, 0x88, 0x00));
            image.save(item.localPic);
        }
    }
    return QVariant::fromValue(item);
}

void QmlTestSupport::clearImageMemory() {
    m_context->images().clearMemory();
}

// An absent key and a stored empty text both come back as an empty string.
QString QmlTestSupport::storedText(const QString& key) const {
    return m_context->preferences().readString(key).value_or(QString());
}

void QmlTestSupport::storeText(const QString& key, const QString& value) {
    m_context->preferences().setString(key, value);
}

quenna::VideoGridModel* QmlTestSupport::videoGrid(int titles) {
    auto* grid = new quenna::VideoGridModel(this);
    QList<quenna::VideoSummary> videos;
    for (int i = 1; i <= titles; ++i) {
        quenna::VideoSummary video;
        video.id = QString::number(i);
        video.name = QStringLiteral("v%1").arg(i);
        // Each title has its own path, such as "/poster/ok/grid-1.png", so a test can count the
        // requests for one poster.
        video.image = posterUrl(QStringLiteral("ok"), QStringLiteral("grid-%1").arg(i));
        videos.append(video);
    }
    grid->setVideos(videos);
    return grid;
}

// Numbering starts at 0 here, unlike videoGrid: 3 titles give the ids "0", "1" and "2".
quenna::RelatedTitlesModel* QmlTestSupport::relatedTitles(int titles) {
    auto* model = new quenna::RelatedTitlesModel(this);
    QList<quenna::VideoSummary> videos;
    for (int i = 0; i < titles; ++i)
        videos << title(QStringLiteral("s"), QString::number(i), QStringLiteral("片%1").arg(i),
                        QStringLiteral("剧集"), {});
    model->set(videos, false);
    return model;
}

quenna::AdListModel* QmlTestSupport::adList(const QVariantList& items) {
    auto* model = new quenna::AdListModel(this);
    model->set(quenna::AdLayout::fromVariantList(items));
    return model;
}

quenna::VideoSummary QmlTestSupport::title(const QString& source, const QString& id, const QString& name,
                                           const QString& type, const QString& year) const {
    quenna::VideoSummary video;
    video.source = source;
    video.id = id;
    video.name = name;
    video.type = type;
    video.year = year;
    return video;
}

// A value that does not hold an AdItem becomes a default-constructed one instead of being dropped,
// so positions in the list are kept.
void QmlTestSupport::setGridAds(quenna::VideoGridModel* grid, const QVariantList& ads) {
    QList<quenna::AdItem> items;
    for (const QVariant& ad : ads)
        items.append(ad.value<quenna::AdItem>());
    grid->setPosterAds(items);
}

} // namespace testing_support
