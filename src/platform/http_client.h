#pragma once
// The one HTTP client of the application: awaitable requests with per-request time-outs and
// redirect policy, and failure texts that the rest of the client recognises.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quenna {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive header lookup; the first match wins.
std::optional<QByteArray> findHeader(const HttpHeaders& headers, const QByteArray& name);

struct HttpRequest {
    enum class TimeoutScope {
        WholeExchange, // from sending until the last body byte
        HeadersOnly,   // until the status line and headers have arrived
    };

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    bool followRedirects = true;
    int maxRedirects = 20;
    std::chrono::milliseconds timeout{30000};
    TimeoutScope timeoutScope = TimeoutScope::WholeExchange;
    // The largest body accepted. It is enforced while the body arrives: a longer (or longer
    // declared) reply is aborted and fails with an HttpError naming the limit.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;

    static constexpr qint64 kDefaultMaxBodyBytes = 16LL * 1024 * 1024;

    static HttpRequest get(const QUrl& url, std::chrono::milliseconds timeout);
    // A form POST; body is application/x-www-form-urlencoded.
    static HttpRequest postForm(const QUrl& url, const QByteArray& formBody,
                                std::chrono::milliseconds timeout);
};

struct HttpResponse {
    int status = 0;
    QUrl url; // the address that answered (after followed redirects)
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const { return findHeader(headers, name); }
};

// A reply whose headers have arrived; the body can then be read or thrown away.
class HttpStream {
public:
    HttpStream() = default;
    HttpStream(QNetworkReply* reply, int status, QUrl url, HttpHeaders headers,
               qint64 maxBodyBytes = HttpRequest::kDefaultMaxBodyBytes);
    ~HttpStream();
    HttpStream(HttpStream&&) noexcept;
    HttpStream& operator=(HttpStream&&) noexcept;

    int status() const { return m_status; }
    const QUrl& url() const { return m_url; }
    const HttpHeaders& headers() const { return m_headers; }
    std::optional<QByteArray> header(const QByteArray& name) const { return findHeader(m_headers, name); }

    // Reads the rest of the body within the request's size limit; a time-out of zero waits as long
    // as the exchange lasts.
    QCoro::Task<QByteArray> readBody(std::chrono::milliseconds timeout = std::chrono::milliseconds{0});
    // The same, handing each piece to `consume` as it arrives instead of collecting the body, so
    // that a caller that transforms it need not hold it whole beside what it makes of it.
    QCoro::Task<void> consumeBody(std::function<void(QByteArrayView)> consume,
                                  std::chrono::milliseconds timeout = std::chrono::milliseconds{0});
    // Drops the connection's remaining body.
    void discard();

private:
    QPointer<QNetworkReply> m_reply;
    int m_status = 0;
    QUrl m_url;
    HttpHeaders m_headers;
    qint64 m_maxBodyBytes = HttpRequest::kDefaultMaxBodyBytes;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The whole exchange. HTTP error statuses are answers, not failures; transport failures raise
    // TimeoutError ("timeout"), NetworkError ("Connection refused", "Failed host lookup ... could not
    // resolve", "Connection reset by peer", "HandshakeException ...") or HttpError.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // Returns once the status line and headers have arrived.
    QCoro::Task<HttpStream> open(HttpRequest request);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace quenna
