/*
 * Drives one poster from address to picture as a small state machine. Changes of address or cache
 * go through restart(), changes of box or pixel ratio only through scheduleLoad(); both end in one
 * queued maybeLoad(), which decides whether startLoad() runs. The coroutine load() then moves the
 * state to Ready, to a timed second attempt or to Fallback. A generation number ties each answer
 * to the request that asked for it, and announce() compares the visible values with the last
 * announced ones to choose the signals.
 */
#include "views/posters/poster_image_state.h"

#include "core/detached_task.h"
#include "platform/image_cache.h"
#include "views/posters/poster_load_rules.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quenna {

PosterImageState::PosterImageState(QObject* parent) : QObject(parent) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // Only the address the retry was scheduled for gets it.
        if (m_url.trimmed() != m_retryAddress)
            return;
        // With the attempt at 1, load() no longer schedules a retry, so a second failure ends in
        // Fallback.
        m_attempt = 1;
        startLoad();
        // startLoad() returns without announcing when there is no cache, yet the attempt, the key
        // and retryScheduled have moved by now.
        announce();
    });
}

PosterImageState::~PosterImageState() = default;

void PosterImageState::setUrl(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    restart();
}

void PosterImageState::setImageCache(ImageCache* cache) {
    if (cache == m_cache)
        return;
    m_cache = cache;
    Q_EMIT imageCacheChanged();
    restart();
}

void PosterImageState::setBoxWidth(double width) {
    if (width == m_boxWidth)
        return;
    m_boxWidth = width;
    Q_EMIT boxWidthChanged();
    scheduleLoad();
}

void PosterImageState::setBoxHeight(double height) {
    if (height == m_boxHeight)
        return;
    m_boxHeight = height;
    Q_EMIT boxHeightChanged();
    scheduleLoad();
}

void PosterImageState::setDevicePixelRatio(double ratio) {
    if (ratio == m_dpr)
        return;
    m_dpr = ratio;
    Q_EMIT devicePixelRatioChanged();
    scheduleLoad();
}

// The delay is read when the timer starts, so a retry already pending keeps its old one.
void PosterImageState::setRetryDelayMs(int ms) {
    if (ms == m_retryDelayMs)
        return;
    m_retryDelayMs = ms;
    Q_EMIT retryDelayMsChanged();
}

QString PosterImageState::identityKey() const {
    return m_url.trimmed() + QLatin1Char('#') + QString::number(m_attempt);
}

// scheduleLoad() drops requests until the flag is set, so the first load sees the properties QML
// assigned at creation.
void PosterImageState::componentComplete() {
    m_complete = true;
    restart();
}

void PosterImageState::restart() {
    // A new address starts over: no pending retry, a first attempt, nothing shown.
    m_retryTimer.stop();
    m_retryAddress.clear();
    m_attempt = 0;
    // Makes a load still running for the old address or cache stale, so load() discards its
    // answer.
    ++m_generation;
    m_image = {};
    m_loadedSize = {};
    // A stale load returns before it clears this flag; left set, it would make maybeLoad() refuse
    // the new address.
    m_inFlight = false;
    m_failure.clear();
    m_status = Status::Loading;
    announce();
    scheduleLoad();
}

void PosterImageState::scheduleLoad() {
    // Size and address often change together while a view lays out; load once they settle.
    if (!m_complete || m_loadQueued)
        return;
    m_loadQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so that a change made by a signal handler during
            // maybeLoad() can queue another pass.
            m_loadQueued = false;
            maybeLoad();
        },
        Qt::QueuedConnection);
}

namespace {

// Whether a box that wants `wanted` needs more pixels than a load at `loaded` gave (-1: full size).
bool needsMore(int wanted, int loaded) {
    if (loaded < 0)
        return false;
    // After a load at 300, a wanted 200 is covered, while 400 or full size (-1) is not.
    return wanted < 0 || wanted > loaded;
}

} // namespace

void PosterImageState::maybeLoad() {
    // Fallback lasts until restart(). A box that grows during a load is not lost, because load()
    // schedules another check when it succeeds.
    if (m_status == Status::Fallback || m_retryTimer.isActive() || m_inFlight)
        return;
    // Not laid out yet.
    if (m_boxWidth == 0 && m_boxHeight == 0)
        return;
    if (m_status == Status::Ready) {
        // A smaller box is drawn from the picture in hand; only a larger one reloads.
        const QSize wanted = posterDecodeSize(m_boxWidth, m_boxHeight, m_dpr);
        if (!needsMore(wanted.width(), m_loadedSize.width()) &&
            !needsMore(wanted.height(), m_loadedSize.height()))
            return;
    }
    startLoad();
}

void PosterImageState::startLoad() {
    const QString address = m_url.trimmed();
    ++m_generation;
    if (!validRemoteUrl(address)) {
        setStatus(Status::Fallback);
        return;
    }
    // The status stays as it is without a cache; setImageCache() restarts the load once one is
    // set.
    if (!m_cache)
        return;
    m_loadedSize = posterDecodeSize(m_boxWidth, m_boxHeight, m_dpr);
    m_inFlight = true;
    // A reload for a larger box stays Ready, so the smaller picture remains on show meanwhile.
    if (m_status != Status::Ready)
        setStatus(Status::Loading);
    runDetached(load(m_generation, address, m_loadedSize), "loading a poster");
}

QCoro::Task<void> PosterImageState::load(quint64 generation, QString address, QSize size) {
    // The object can be destroyed while the coroutine is suspended, so members may be touched
    // after the await only once this pointer has been checked.
    QPointer<PosterImageState> self(this);
    QPointer<ImageCache> cache(m_cache);
    QImage image;
    QString failure;
    try {
        image = co_await cache->load(QUrl(address), size);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The pointer is tested first because m_generation is itself a member.
    if (!self || generation != m_generation)
        co_return;
    m_inFlight = false;
    if (failure.isEmpty()) {
        m_image = image;
        m_failure.clear();
        setStatus(Status::Ready);
        scheduleLoad(); // the box may have grown while this load ran
        co_return;
    }
    m_failure = failure;
    // The timer is started before setStatus() announces, so Loading and retryScheduled are
    // reported together.
    if (m_attempt == 0 && scheduleRetry(failure)) {
        setStatus(Status::Loading);
        co_return;
    }
    setStatus(Status::Fallback);
}

bool PosterImageState::scheduleRetry(const QString& description) {
    if (m_attempt >= 1 || m_retryTimer.isActive())
        return false;
    if (isPermanentHttpFailure(description))
        return false;
    // Kept so that the timer handler can tell whether the address is still the one that failed.
    m_retryAddress = m_url.trimmed();
    m_retryTimer.start(m_retryDelayMs);
    return true;
}

void PosterImageState::setStatus(Status status) {
    m_status = status;
    // The picture is swapped before announcing, so a handler of statusChanged already reads the
    // fallback picture.
    if (status == Status::Fallback)
        m_image = fallbackImage();
    announce();
}

void PosterImageState::announce() {
    const Shown now{m_status,  m_image.cacheKey(), identityKey(),
                    m_attempt, m_failure,          m_retryTimer.isActive()};
    // The new values are stored before any signal goes out, so a nested announce() from a handler
    // compares against them and does not repeat these changes.
    const Shown before = std::exchange(m_announced, now);
    // A handler may replace the address; what it changes is announced by its own call.
    QPointer<PosterImageState> self(this);
    const auto emitIf = [&](bool moved, void (PosterImageState::*signal)()) {
        // A handler may also delete this object, after which the remaining signals are skipped.
        if (moved && self)
            Q_EMIT(this->*signal)();
    };
    emitIf(before.status != now.status, &PosterImageState::statusChanged);
    emitIf(before.pictureKey != now.pictureKey, &PosterImageState::pictureChanged);
    emitIf(before.identityKey != now.identityKey, &PosterImageState::identityKeyChanged);
    emitIf(before.attempt != now.attempt, &PosterImageState::attemptChanged);
    emitIf(before.failure != now.failure, &PosterImageState::failureChanged);
    emitIf(before.retryScheduled != now.retryScheduled, &PosterImageState::retryScheduledChanged);
}

const QImage& PosterImageState::fallbackImage() {
    // One small shipped picture, decoded once and shared by every poster that needs it.
    static const QImage picture(QStringLiteral(":/assets/no.jpg"));
    return picture;
}

} // namespace quenna
