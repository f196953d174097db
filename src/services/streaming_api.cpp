/*
 * Turns each catalog operation into a GET whose query starts with "ac", and converts the checked
 * JSON reply into model objects. The operations hand their parameter list to get(), which picks a
 * node, sends the request and passes the answer to checkReply(); a node fault on the first attempt
 * leads to a second on the node that failover returns. checkReply() also records the server
 * version, so serverVersion() stays empty until a reply has carried one. Playback reports bypass
 * both methods: they are a single form POST with its own reply reader.
 */
#include "services/streaming_api.h"

#include "core/api_version.h"
#include "core/errors.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/report_reply.h"
#include "services/runtime_config_service.h"

#include <QLoggingCategory>
#include <QUrl>

namespace quenna {

Q_LOGGING_CATEGORY(lcApi, "quenna.api", QtWarningMsg)

namespace {

// Serves both query strings and the report body. Fields keep their list order and a repeated key
// is sent again. The pair "q" and "a&b" becomes q=a%26b, and a space becomes %20.
QByteArray formEncode(const StreamingApi::Query& fields) {
    QByteArray encoded;
    for (const auto& [key, value] : fields) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

// Braced lists are built outside the coroutines: GCC 12 cannot keep an initializer list alive
// across a suspension point.
StreamingApi::Query operation(const QString& name) {
    return {{QStringLiteral("ac"), name}};
}

// An empty value drops the whole parameter, so the server sees no "area=" with nothing after it.
void appendWhenGiven(StreamingApi::Query& params, const QString& name, const QString& value) {
    if (!value.isEmpty())
        params.append({name, value});
}

// The node address with its path kept and its query replaced by params (each part percent-encoded).
QUrl requestUrl(const QString& node, const StreamingApi::Query& params) {
    QUrl url(node);
    // Encoded by hand so that "&", "=", "+" and "#" in a value (a search keyword) stay inside it.
    url.setQuery(QString::fromLatin1(formEncode(params)), QUrl::StrictMode);
    return url;
}

} // namespace

StreamingApi::StreamingApi(EndpointManager& endpoints, HttpClient& http, PreferenceStore& store,
                           const Paths& paths, Clock& clock, UrlOpener& opener, QObject* parent)
    : QObject(parent), m_endpoints(endpoints), m_store(store), m_client(http) {
    // Every configuration the ad service asks for is a fresh config() request, which also saves it
    // to the store. The lambda captures this; m_ads owns the service, so it is destroyed along
    // with this object.
    m_ads = std::make_unique<AdService>([this]() { return config(); }, endpoints, http, store, paths, clock,
                                        opener);
}

// Defined here because the header only forward-declares AdService, and destroying the unique_ptr
// needs the complete type.
StreamingApi::~StreamingApi() = default;

// Empty when no source is selected. Callers read it after their reply has arrived, so a source
// switched during the request is the one applied.
QString StreamingApi::defaultSource() const {
    return m_endpoints.selectedSourceId().value_or(QString());
}

QCoro::Task<QString> StreamingApi::nodeOrResolve() {
    if (auto node = m_endpoints.currentNode())
        co_return *node;
    co_return co_await m_endpoints.resolve();
}

Json StreamingApi::checkReply(int status, const QByteArray& body) {
    // Tested before parsing, so a 503 with an HTML page is reported as a server error and not as
    // bad JSON.
    if (status >= 500)
        throw StateError(QStringLiteral("server %1").arg(status));
    auto reply = parseJson(body);
    if (!reply)
        throw FormatError(QStringLiteral("catalog reply is not JSON (HTTP %1)").arg(status));
    if (!reply->is_object())
        throw FormatError(QStringLiteral("catalog reply is not a JSON object (HTTP %1)").arg(status));
    const std::optional<qint64> apiVersion = numberOf(*reply, "api_version");
    const QString serverVersion = textOf(*reply, "server_version").trimmed();
    // Stored before the version and code checks, so a reply that is then refused still updates it.
    // A reply without the field keeps the earlier value.
    if (!serverVersion.isEmpty())
        m_serverVersion = serverVersion;
    // A reply without "api_version" counts as compatible and is judged by its status and code
    // alone. With a different version the code is not looked at.
    if (!apiVersion || *apiVersion == kClientApiVersion) {
        const std::optional<qint64> code = numberOf(*reply, "code");
        // Both conditions must hold: a 404 with code 1 is still a business error, and so is a 200
        // without a code, since an empty optional never equals 1.
        if (status < 400 && code == 1)
            return std::move(*reply);
        throw ApiBusinessException(textOf(*reply, "message", QStringLiteral("API error")));
    }
    throw ApiVersionMismatchException(clampApiVersion(*apiVersion),
                                      serverVersion.isEmpty() ? std::nullopt
                                                              : std::optional<QString>(serverVersion));
}

// Takes params by value because they are read after suspension, and again for the second attempt,
// when the caller's argument may be gone.
QCoro::Task<Json> StreamingApi::get(Query params) {
    QString node;
    // The loop ends by returning or throwing, at the latest in round 1. For example, a 503 in
    // round 0 is logged, round 1 asks failover() for a node, and a second 503 reaches the caller.
    // Choosing the node stands outside the try, so a failure there is not retried.
    for (int attempt = 0;; ++attempt) {
        // (No co_await inside a conditional expression: GCC 12 destroys its result twice.)
        if (attempt == 0)
            node = co_await nodeOrResolve();
        else
            node = co_await m_endpoints.failover(node); // the retry goes elsewhere when it can
        try {
            HttpRequest request = HttpRequest::get(requestUrl(node, params), m_timeout);
            request.maxBodyBytes = kMaxReplyBytes;
            const HttpResponse response = co_await m_client.send(std::move(request));
            co_return checkReply(response.status, response.body);
        } catch (const ApiBusinessException&) {
            // Must come ahead of the std::exception handler, which would send the request again.
            throw;
        } catch (const ApiVersionMismatchException&) {
            throw;
        } catch (const std::exception& error) {
            if (attempt > 0)
                throw;
            // C++ forbids co_await inside a catch block, so this handler only logs and the
            // failover is awaited at the top of the next round.
            qCInfo(lcApi) << "request to" << node << "failed, failing over:" << error.what();
        }
    }
}

QCoro::Task<QList<VideoSummary>> StreamingApi::index() {
    const Json reply = co_await get(operation(QStringLiteral("index")));
    co_return VideoPage::fromReply(reply, defaultSource()).list;
}

QCoro::Task<QList<VideoCategory>> StreamingApi::categories() {
    const Json reply = co_await get(operation(QStringLiteral("category")));
    co_return VideoCategory::listFromReply(reply);
}

// Area comes before type here although the query lists type first; all four filters are strings,
// so a swapped call still compiles. Page 2 with only type "3" sends
// ac=list&page=2&limit=24&type=3.
QCoro::Task<VideoPage> StreamingApi::listPage(int page, QString area, QString type, QString videoClass,
                                              QString year) {
    Query params = operation(QStringLiteral("list"));
    params.append({QStringLiteral("page"), QString::number(page)});
    params.append({QStringLiteral("limit"), QStringLiteral("24")});
    appendWhenGiven(params, QStringLiteral("type"), type);
    appendWhenGiven(params, QStringLiteral("area"), area);
    appendWhenGiven(params, QStringLiteral("year"), year);
    appendWhenGiven(params, QStringLiteral("class"), videoClass);
    const Json reply = co_await get(std::move(params));
    co_return VideoPage::fromReply(reply, defaultSource());
}

QCoro::Task<VideoPage> StreamingApi::searchPage(QString keyword, int page) {
    Query params = operation(QStringLiteral("search"));
    // Unlike the list filters, "q" is sent even when the keyword is empty.
    params.append({QStringLiteral("q"), keyword});
    params.append({QStringLiteral("page"), QString::number(page)});
    params.append({QStringLiteral("limit"), QStringLiteral("55")});
    const Json reply = co_await get(std::move(params));
    co_return VideoPage::fromReply(reply, defaultSource());
}

QCoro::Task<VideoDetail> StreamingApi::detail(QString id) {
    Query params = operation(QStringLiteral("detail"));
    params.append({QStringLiteral("id"), id});
    const Json reply = co_await get(std::move(params));
    co_return VideoDetail::fromReply(reply, defaultSource());
}

QCoro::Task<Json> StreamingApi::config() {
    const Json reply = co_await get(operation(QStringLiteral("config")));
    const Json* data = fieldOf(reply, "data");
    // Absent or null "data" becomes an empty object, which is saved and returned like any other. A
    // string or an array is refused here, before save() is reached.
    if (data && !data->is_null() && !data->is_object())
        throw TypeError(QStringLiteral("config \"data\" is not an object"));
    Json config = data && data->is_object() ? *data : Json::object();
    RuntimeConfigService::save(m_store, config);
    co_return config;
}

QCoro::Task<QString> StreamingApi::reportPlayback(QString content, QString play, QString title, QString url) {
    const QString node = co_await nodeOrResolve();
    QUrl address(node);
    // Only the scheme, host, port and any user info of the node remain: a node ending in
    // /api.php?x=1 is posted to at /watch/report/.
    address.setPath(QStringLiteral("/watch/report/"));
    address.setQuery(QString());
    address.setFragment(QString());
    StreamingApi::Query fields;
    fields.append({QStringLiteral("play"), play});
    fields.append({QStringLiteral("content"), content});
    fields.append({QStringLiteral("url"), url});
    fields.append({QStringLiteral("title"), title});
    const QByteArray form = formEncode(fields);
    HttpRequest request = HttpRequest::postForm(address, form, m_timeout);
    request.maxBodyBytes = kMaxReportReplyBytes;
    const HttpResponse response = co_await m_client.send(std::move(request));
    co_return readReportReply(response.status, response.body);
}

} // namespace quenna

#include "moc_streaming_api.cpp"
