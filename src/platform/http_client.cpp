#include "platform/http_client.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <qcorofuture.h>

namespace quenna {

Q_LOGGING_CATEGORY(lcHttp, "quenna.http", QtWarningMsg)

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

int statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The size of the pieces a consumed body is handed over in.
constexpr qint64 kConsumedPiece = 64 * 1024;

// The body of a reply as it arrives, held to a size limit.
struct BodySink {
    // With `consume`, each piece of the body goes to it as it arrives instead of into `body`.
    explicit BodySink(qint64 limit, std::function<void(QByteArrayView)> consume = {})
        : limit(limit), consume(std::move(consume)) {}

    qint64 limit;
    QByteArray body;
    bool overLimit = false;
    std::function<void(QByteArrayView)> consume;
    qint64 received = 0; // bytes so far, collected or handed over

    // A successful body of declared length is received into one block of that size, instead of
    // one grown by doubling and held at up to twice the size once complete.
    void expect(const QNetworkReply* reply) {
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        const int status = statusOf(reply);
        if (!consume && known && declared > body.size() && declared <= limit && status >= 200 &&
            status <= 299)
            body.reserve(declared);
    }
};

// Collects the signals a request can end a wait with, so that one co_await covers all of them. With
// a sink it also takes the body off the reply as it arrives, so that a reply over its limit is
// stopped after at most one network chunk instead of being buffered whole.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    ReplyWaiter(QNetworkReply* reply, bool untilHeaders, std::chrono::milliseconds timeout,
                BodySink* sink = nullptr)
        : m_sink(sink) {
        connect(reply, &QNetworkReply::finished, this, &ReplyWaiter::fire);
        // A reply deleted with its client (at shut-down) may never finish; the wait ends at once
        // instead of at its time-out. Queued: the waiter is not resumed inside the reply's destructor.
        connect(reply, &QObject::destroyed, this, &ReplyWaiter::fire, Qt::QueuedConnection);
        if (untilHeaders)
            connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWaiter::fire);
        if (sink) {
            connect(reply, &QNetworkReply::metaDataChanged, this,
                    [this, reply] { checkDeclaredLength(reply); });
            connect(reply, &QNetworkReply::readyRead, this, [this, reply] { collect(reply); });
        }
        if (timeout.count() > 0) {
            m_timer.setSingleShot(true);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                timedOut = true;
                fire();
            });
            m_timer.start(timeout);
        }
    }
    bool timedOut = false;

    void checkDeclaredLength(QNetworkReply* reply) {
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > m_sink->limit && statusOf(reply) != 0 && !isFollowedRedirect(reply))
            markOverLimit();
        else
            m_sink->expect(reply);
    }
    void collect(QNetworkReply* reply) {
        if (m_sink->overLimit) {
            (void)reply->skip(reply->bytesAvailable()); // dropped until the reply is aborted
            return;
        }
        const qint64 room = m_sink->limit - m_sink->received;
        if (reply->bytesAvailable() > room) {
            (void)reply->skip(reply->bytesAvailable());
            markOverLimit();
            return;
        }
        if (!m_sink->consume) {
            m_sink->body.append(reply->readAll());
            m_sink->received = m_sink->body.size();
            return;
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kConsumedPiece);
            m_sink->received += piece.size();
            m_sink->consume(piece);
        }
    }

Q_SIGNALS:
    void woke();

private:
    static bool isFollowedRedirect(const QNetworkReply* reply) {
        return isRedirect(statusOf(reply)) && reply->hasRawHeader("Location") &&
               reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() !=
                   QNetworkRequest::ManualRedirectPolicy;
    }
    void markOverLimit() {
        m_sink->overLimit = true;
        m_sink->body = QByteArray();
        fire();
    }
    // Resuming the waiting coroutine from inside a reply's or timer's signal would let it destroy
    // that sender mid-emission; a queued wake-up resumes it from the event loop instead.
    void fire() { QMetaObject::invokeMethod(this, &ReplyWaiter::woke, Qt::QueuedConnection); }
    BodySink* m_sink = nullptr;
    QTimer m_timer;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
};

// Owns a started reply. The manager deletes its replies when it goes first (the program or a test
// shutting down with requests in flight), so the owner watches it instead of trusting a raw pointer.
class ReplyPtr {
public:
    explicit ReplyPtr(QNetworkReply* reply) : m_reply(reply) {}
    ReplyPtr(ReplyPtr&& other) noexcept : m_reply(std::exchange(other.m_reply, nullptr)) {}
    ReplyPtr& operator=(ReplyPtr&&) = delete;
    ~ReplyPtr() { ReplyDeleter{}(m_reply.data()); }
    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }
    QNetworkReply* release() { return std::exchange(m_reply, nullptr).data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

HttpHeaders headersOf(const QNetworkReply* reply) {
    HttpHeaders headers;
    for (const auto& pair : reply->rawHeaderPairs())
        headers.append(pair);
    return headers;
}

QString hostPort(const QUrl& url) {
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    return QStringLiteral("address = %1, port = %2").arg(url.host()).arg(port);
}

// Turns a transport failure into the failure texts the rest of the client classifies.
[[noreturn]] void throwTransportError(QNetworkReply* reply, const QUrl& url, const QString& tlsReason) {
    const QString qtText = reply->errorString();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        throw NetworkError(QStringLiteral("SocketException: Connection refused (%1)").arg(hostPort(url)),
                           NetworkError::Kind::refused);
    case QNetworkReply::HostNotFoundError:
        throw NetworkError(
            QStringLiteral("SocketException: Failed host lookup: '%1' (could not resolve host: %2)")
                .arg(url.host(), qtText),
            NetworkError::Kind::hostNotFound);
    case QNetworkReply::RemoteHostClosedError:
        throw NetworkError(
            QStringLiteral("SocketException: Connection reset by peer (%1; %2)").arg(qtText, hostPort(url)),
            NetworkError::Kind::reset);
    case QNetworkReply::SslHandshakeFailedError:
        // The certificate reason is only known when Qt reported certificate errors first.
        throw NetworkError(QStringLiteral("HandshakeException: Handshake error in client (%1)")
                               .arg(tlsReason.isEmpty() ? qtText : tlsReason),
                           tlsReason.isEmpty() ? NetworkError::Kind::tlsHandshake
                                               : NetworkError::Kind::certificate);
    case QNetworkReply::TimeoutError:
        throw TimeoutError(url.toString(), 0);
    case QNetworkReply::TooManyRedirectsError:
        throw HttpError(QStringLiteral("Redirect limit exceeded"), url.toString());
    case QNetworkReply::InsecureRedirectError:
        throw HttpError(QStringLiteral("Redirect to an insecure address refused"), url.toString());
    default:
        throw NetworkError(QStringLiteral("SocketException: %1 (%2)").arg(qtText, hostPort(url)));
    }
}

} // namespace

std::optional<QByteArray> findHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

HttpRequest HttpRequest::get(const QUrl& url, std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

HttpRequest HttpRequest::postForm(const QUrl& url, const QByteArray& formBody,
                                  std::chrono::milliseconds timeout) {
    HttpRequest request = get(url, timeout);
    request.method = "POST";
    request.body = formBody;
    request.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    return request;
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient() = default;

namespace {

struct Started {
    ReplyPtr reply;
    std::shared_ptr<QString> tlsReason;
};

Started startRequest(QNetworkAccessManager& manager, const HttpRequest& request) {
    QNetworkRequest qrequest(request.url);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                  : QNetworkRequest::ManualRedirectPolicy);
    qrequest.setMaximumRedirectsAllowed(request.maxRedirects);
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& [name, value] : request.headers)
        qrequest.setRawHeader(name, value);
    ReplyPtr reply(manager.sendCustomRequest(qrequest, request.method, request.body));
    // Without a read buffer limit Qt's network thread reads the socket as fast as it can and queues
    // every chunk for this thread: a fast peer fills memory (and queues the wake-up that would stop it
    // behind all of that) long before the size limit is seen. With it, reading waits for this thread.
    // Qt passes the limit to its network thread only once the request has been started there, and a
    // request sent with a body (as every custom verb is) starts from the event loop after this
    // returns; a limit set before that is lost, so it is set again once the request has started.
    const qint64 readBuffer =
        std::min<qint64>(kReadBufferBytes, std::max<qint64>(1, request.maxBodyBytes + 1));
    reply->setReadBufferSize(readBuffer);
    QMetaObject::invokeMethod(
        reply.get(), [started = reply.get(), readBuffer] { started->setReadBufferSize(readBuffer); },
        Qt::QueuedConnection);
    auto tlsReason = std::make_shared<QString>();
    QObject::connect(
        reply.get(), &QNetworkReply::sslErrors, reply.get(), [tlsReason](const QList<QSslError>& errors) {
            QStringList reasons;
            for (const QSslError& error : errors)
                reasons.append(error.errorString());
            *tlsReason = QStringLiteral("CERTIFICATE_VERIFY_FAILED: certificate verify failed: ") +
                         reasons.join(u"; ");
        });
    return {std::move(reply), std::move(tlsReason)};
}

// The TLS library and its plugins take tens of milliseconds to load, and Qt loads them on the
// thread that makes the first secure request. They are loaded once, on a worker thread, when the
// first secure address is asked for: a session that only speaks plain HTTP never maps them, and
// the first secure request does not hold up this thread.
QCoro::Task<void> loadTlsFor(const QUrl& url) {
    if (url.scheme() != u"https")
        co_return;
    static const QFuture<void> loaded = QtConcurrent::run([] { QSslSocket::supportsSsl(); });
    if (!loaded.isFinished())
        co_await loaded;
}

[[noreturn]] void throwTooLarge(const QUrl& url, qint64 limit) {
    throw HttpError(QStringLiteral("Reply body is larger than the limit of %1 bytes").arg(limit),
                    url.toString());
}

// Waits for the headers (or the end) of a started request, honouring the request's time-out. With a
// sink the body is collected within its limit while it arrives.
QCoro::Task<void> awaitReply(QNetworkReply* reply, const HttpRequest& request, bool untilHeaders,
                             std::chrono::milliseconds timeout, BodySink* sink = nullptr) {
    ReplyWaiter waiter(reply, untilHeaders, timeout, sink);
    if (sink) {
        // Headers and body bytes that arrived before this wait began.
        if (statusOf(reply) != 0)
            waiter.checkDeclaredLength(reply);
        waiter.collect(reply);
    }
    while (!reply->isFinished() && !(sink && sink->overLimit)) {
        if (untilHeaders) {
            const int status = statusOf(reply);
            // A redirect that Qt is about to follow is not the answer yet.
            if (status != 0 &&
                !(request.followRedirects && isRedirect(status) && reply->hasRawHeader("Location")))
                break;
        }
        const QPointer<QNetworkReply> alive(reply);
        co_await qCoro(&waiter, &ReplyWaiter::woke);
        if (!alive)
            throw NetworkError(
                QStringLiteral("Connection closed before a response: the client shut down, uri = ") +
                request.url.toString());
        if (waiter.timedOut) {
            reply->abort();
            throw TimeoutError(request.url.toString(), static_cast<int>(timeout.count()));
        }
    }
    if (sink) {
        if (!sink->overLimit)
            waiter.collect(reply);
        if (sink->overLimit) {
            reply->abort();
            throwTooLarge(request.url, sink->limit);
        }
    }
}

void checkTransport(QNetworkReply* reply, const QUrl& url, const QString& tlsReason) {
    // An HTTP error status is an answer: the caller reads it. A failure without a status is raised,
    // and so is a connection or protocol failure after the status (a body cut short or refused while
    // decompressing), which must not pass for a whole answer.
    const QNetworkReply::NetworkError error = reply->error();
    const bool broken =
        error < QNetworkReply::ContentAccessDenied ||
        (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
    if (error != QNetworkReply::NoError && (statusOf(reply) == 0 || broken))
        throwTransportError(reply, url, tlsReason);
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    co_await loadTlsFor(request.url);
    Started started = startRequest(*m_manager, request);
    QNetworkReply* reply = started.reply.get();
    BodySink sink(request.maxBodyBytes);
    co_await awaitReply(reply, request, false, request.timeout, &sink);
    checkTransport(reply, request.url, *started.tlsReason);
    HttpResponse response;
    response.status = statusOf(reply);
    response.url = reply->url();
    response.headers = headersOf(reply);
    response.body = std::move(sink.body);
    qCDebug(lcHttp) << request.method << request.url.toString() << response.status;
    co_return response;
}

QCoro::Task<HttpStream> HttpClient::open(HttpRequest request) {
    co_await loadTlsFor(request.url);
    Started started = startRequest(*m_manager, request);
    QNetworkReply* reply = started.reply.get();
    co_await awaitReply(reply, request, true, request.timeout);
    checkTransport(reply, request.url, *started.tlsReason);
    HttpStream stream(started.reply.release(), statusOf(reply), reply->url(), headersOf(reply),
                      request.maxBodyBytes);
    co_return stream;
}

HttpStream::HttpStream(QNetworkReply* reply, int status, QUrl url, HttpHeaders headers, qint64 maxBodyBytes)
    : m_reply(reply)
    , m_status(status)
    , m_url(std::move(url))
    , m_headers(std::move(headers))
    , m_maxBodyBytes(maxBodyBytes) {}

HttpStream::~HttpStream() {
    discard();
}

HttpStream::HttpStream(HttpStream&& other) noexcept
    : m_reply(std::exchange(other.m_reply, nullptr))
    , m_status(other.m_status)
    , m_url(std::move(other.m_url))
    , m_headers(std::move(other.m_headers))
    , m_maxBodyBytes(other.m_maxBodyBytes) {}

HttpStream& HttpStream::operator=(HttpStream&& other) noexcept {
    if (this != &other) {
        discard();
        m_reply = std::exchange(other.m_reply, nullptr);
        m_status = other.m_status;
        m_url = std::move(other.m_url);
        m_headers = std::move(other.m_headers);
        m_maxBodyBytes = other.m_maxBodyBytes;
    }
    return *this;
}

namespace {

// Receives the rest of a started reply's body into the sink (nothing when the reply is gone).
QCoro::Task<void> receiveRest(QPointer<QNetworkReply> reply, QUrl url, BodySink& sink,
                              std::chrono::milliseconds timeout) {
    if (!reply)
        co_return;
    HttpRequest request;
    request.url = url;
    sink.expect(reply);
    co_await awaitReply(reply, request, false, timeout, &sink);
    if (!reply)
        co_return;
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        throwTransportError(reply, url, {});
}

} // namespace

QCoro::Task<QByteArray> HttpStream::readBody(std::chrono::milliseconds timeout) {
    BodySink sink(m_maxBodyBytes);
    co_await receiveRest(m_reply, m_url, sink, timeout);
    co_return std::move(sink.body);
}

QCoro::Task<void> HttpStream::consumeBody(std::function<void(QByteArrayView)> consume,
                                          std::chrono::milliseconds timeout) {
    // The reply then buffers about a piece at a time: it reads no more from the connection until
    // what it holds has been taken.
    if (m_reply)
        m_reply->setReadBufferSize(kConsumedPiece);
    BodySink sink(m_maxBodyBytes, std::move(consume));
    co_await receiveRest(m_reply, m_url, sink, timeout);
}

void HttpStream::discard() {
    if (m_reply)
        ReplyDeleter{}(m_reply.data());
    m_reply = nullptr;
}

} // namespace quenna

#include "http_client.moc"
