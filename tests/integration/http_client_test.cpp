/*
 * Sends real requests through HttpClient, for the most part to a server inside the test process,
 * and checks replies, failure texts, time-outs, size limits and memory use. Where there is a
 * server, its handlers are registered first, then start() is called, and server.url() builds the
 * addresses. runTask drives a coroutine to its end and gives back its result or throws its error.
 * A reply is taken whole through send(), or through open(), which returns once the headers are in
 * and leaves the body to readBody(), consumeBody() or discard().
 */
#include "core/errors.h"
#include "platform/http_client.h"
#include "support/large_reply.h"
#include "support/local_http_server.h"
#include "support/run_task.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory resident in a 256 MB quarantine; every dropped network
// chunk would count in the peak below although the program no longer holds it.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime looks this function up by its plain C name while it starts, before
    // main, so it keeps C linkage and stays outside the unnamed namespace. Settings given in
    // ASAN_OPTIONS still win over the ones returned here.
    return "quarantine_size_mb=1";
}
#endif

namespace {

// Runs a request and returns the failure's text, or an empty text when it succeeded.
QString failureOf(HttpClient& client, HttpRequest request) {
    // Anything that does not derive from std::exception passes through and fails the test by
    // itself. An error whose text is empty would read as success, so callers compare the text or
    // look for words in it.
    try {
        testing_support::runTask(client.send(std::move(request)));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Answers with a chunked body of that many single 'x' bytes, waiting the gap before each one. The
// headers leave before the provider first runs, so the client has them at once while the body
// takes chunks times gap: 12 and 100 ms give twelve bytes over about 1.2 s.
void trickle(httplib::Response& response, int chunks, std::chrono::milliseconds gap) {
    response.set_chunked_content_provider("text/plain",
                                          [chunks, gap](size_t offset, httplib::DataSink& sink) {
                                              // The offset counts body bytes sent so far, and with
                                              // one byte per chunk that is also the number of
                                              // chunks sent. At offset 12 of 12, done() writes the
                                              // closing chunk; without it the client would wait
                                              // for more.
                                              if (static_cast<int>(offset) >= chunks) {
                                                  sink.done();
                                                  return true;
                                              }
                                              std::this_thread::sleep_for(gap);
                                              return sink.write("x", 1);
                                          });
}

} // namespace

TEST(HttpClient, GetPostAndCaseInsensitiveHeaders) {
    LocalHttpServer server;
    server.server().Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Echo", request.get_header_value("X-Test"));
        response.set_content("你好", "text/plain; charset=utf-8");
    });
    server.server().Post("/form", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 201;
        response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
    });
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("nope", "text/plain");
    });
    server.start();
    HttpClient client;
    HttpRequest request = HttpRequest::get(server.url(QStringLiteral("/hello")), 2s);
    request.headers.append(qMakePair(QByteArray("X-Test"), QByteArray("value")));
    const HttpResponse hello = testing_support::runTask(client.send(request));
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(QString::fromUtf8(hello.body), QStringLiteral("你好"));
    EXPECT_EQ(hello.header("x-echo"), QByteArray("value"));
    EXPECT_EQ(hello.header("CONTENT-TYPE"), QByteArray("text/plain; charset=utf-8"));

    const HttpResponse form = testing_support::runTask(
        client.send(HttpRequest::postForm(server.url(QStringLiteral("/form")), "a=1&b=%E4%B8%AD", 2s)));
    EXPECT_EQ(form.status, 201);
    // The echo shows the form type that postForm adds and a body left as it was given: the percent
    // escapes are neither decoded nor escaped a second time.
    EXPECT_EQ(form.body, QByteArray("application/x-www-form-urlencoded|a=1&b=%E4%B8%AD"));

    // An error status is an answer, not a failure.
    const HttpResponse missing =
        testing_support::runTask(client.send(HttpRequest::get(server.url(QStringLiteral("/missing")), 2s)));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QByteArray("nope"));
}

TEST(HttpClient, RedirectsFollowedOrReadByHand) {
    LocalHttpServer server;
    server.server().Get("/from", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/to", 302);
    });
    server.server().Get("/to", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });
    server.start();
    HttpClient client;
    const HttpResponse followed =
        testing_support::runTask(client.send(HttpRequest::get(server.url(QStringLiteral("/from")), 2s)));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, QByteArray("arrived"));
    // The Location header holds only a path, so following it means resolving /to against the first
    // address. The response then carries the address it finally came from, not the one asked for.
    EXPECT_EQ(followed.url, server.url(QStringLiteral("/to")));

    HttpRequest manual = HttpRequest::get(server.url(QStringLiteral("/from")), 2s);
    manual.followRedirects = false;
    const HttpResponse byHand = testing_support::runTask(client.send(manual));
    EXPECT_EQ(byHand.status, 302);
    EXPECT_EQ(byHand.header("location"), QByteArray("/to"));

    // The headers-first form hands over the redirect too, and the body can be dropped.
    HttpStream stream = testing_support::runTask(client.open(manual));
    EXPECT_EQ(stream.status(), 302);
    EXPECT_EQ(stream.header("Location"), QByteArray("/to"));
    stream.discard();
}

TEST(HttpClient, WholeExchangeTimeoutVersusHeadersOnly) {
    LocalHttpServer server;
    // Headers at once, then a body that trickles for about 1.2 s.
    server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
        trickle(response, 12, 100ms);
    });
    server.server().Get("/silent", [](const httplib::Request&, httplib::Response& response) {
        // The status line goes out only after the handler returns, so sleeping here delays the
        // headers themselves, and 1500 ms is far past the 300 ms the request below allows.
        std::this_thread::sleep_for(1500ms);
        response.set_content("late", "text/plain");
    });
    server.start();
    HttpClient client;

    // The default scope covers the body too: at 400 ms only three or four of the twelve bytes have
    // come, so the exchange fails although the headers were there in time.
    const QString whole = failureOf(client, HttpRequest::get(server.url(QStringLiteral("/trickle")), 400ms));
    EXPECT_TRUE(whole.toLower().contains(u"timeout")) << whole.toStdString();
    EXPECT_TRUE(whole.contains(u"TimeoutException")) << whole.toStdString();

    HttpRequest headersOnly = HttpRequest::get(server.url(QStringLiteral("/trickle")), 400ms);
    // The same 400 ms now runs only until the headers arrive, and a body of 1.2 s is read to its
    // end.
    headersOnly.timeoutScope = HttpRequest::TimeoutScope::HeadersOnly;
    HttpStream stream = testing_support::runTask(client.open(headersOnly));
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(testing_support::runTask(stream.readBody()), QByteArray(12, 'x'));

    // Handed over in pieces, the same body.
    HttpStream pieces = testing_support::runTask(client.open(headersOnly));
    QByteArray joined;
    testing_support::runTask(pieces.consumeBody([&](QByteArrayView piece) { joined += piece; }));
    EXPECT_EQ(joined, QByteArray(12, 'x'));

    HttpRequest silent = HttpRequest::get(server.url(QStringLiteral("/silent")), 300ms);
    silent.timeoutScope = HttpRequest::TimeoutScope::HeadersOnly;
    try {
        // open() itself has to throw here, for under HeadersOnly the wait for headers is still
        // limited. An error of any type but TimeoutError escapes the handler below and fails the
        // test.
        testing_support::runTask(client.open(silent));
        FAIL() << "headers never came within the time-out";
    } catch (const TimeoutError& error) {
        EXPECT_TRUE(error.text().toLower().contains(u"timeout"));
    }
}

TEST(HttpClient, TransportFailureTexts) {
    HttpClient client;
    const QString refused = failureOf(
        client, HttpRequest::get(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::closedPort())), 2s));
    EXPECT_TRUE(refused.contains(u"Connection refused")) << refused.toStdString();

    // The .invalid domain is reserved for names that do not exist. The limit of 5 s gives a slow
    // resolver time to answer before a time-out would take the place of the lookup failure.
    const QString unresolved =
        failureOf(client, HttpRequest::get(QUrl(QStringLiteral("http://no-such-host.invalid/")), 5s));
    EXPECT_TRUE(unresolved.contains(u"Failed host lookup")) << unresolved.toStdString();
    EXPECT_TRUE(unresolved.contains(u"could not resolve")) << unresolved.toStdString();
}

TEST(HttpClient, SelfSignedCertificateFailsTheHandshake) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    // Makes a key and a certificate signed by that same key, which no authority vouches for. The
    // key has no passphrase, so the server can load it unattended. A missing or crashed openssl
    // gives a negative result, and the assertion below stops the test before a server is built
    // from absent files.
    const int rc =
        QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1"),
                           QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_EQ(rc, 0);
    LocalHttpServer server(cert.toStdString(), key.toStdString());
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    server.start();
    HttpClient client;
    const QString text = failureOf(client, HttpRequest::get(server.url(QStringLiteral("/")), 3s));
    EXPECT_TRUE(text.contains(u"HandshakeException")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"certificate verify failed")) << text.toStdString();
}

// A body over its limit is stopped while it arrives, whether its length is declared or not, and
// whether it is read whole or through a stream: the 300 MB replies never reach memory.
TEST(HttpClient, BodiesOverTheirLimitFailWhileArriving) {
    constexpr std::size_t kHuge = 300u * 1024 * 1024;
    LocalHttpServer server;
    server.server().Get("/declared", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, true);
    });
    server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, false);
    });
    server.server().Get("/exact", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, 1000, false);
    });
    server.server().Get("/four", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, 4 * 1024 * 1024, true);
    });
    server.server().Get("/four-chunked", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, 4 * 1024 * 1024, false);
    });
    server.start();
    HttpClient client;
    // A peak only rises, so the reading is taken before the first large reply, and the growth
    // since then is what the last check bounds. Memory used earlier in the process does not count
    // against it.
    const long before = testing_support::peakResidentMiB();
    const QString expected =
        QStringLiteral("HttpException: Reply body is larger than the limit of 16777216 bytes, uri = ");
    for (const char* path : {"/declared", "/chunked"}) {
        const QUrl url = server.url(QString::fromLatin1(path));
        EXPECT_EQ(failureOf(client, HttpRequest::get(url, 20s)), expected + url.toString()) << path;
        QString streamed;
        // Opening and reading share one try block, so the error may come from either step. If
        // neither throws, the text stays empty and the comparison below fails.
        try {
            HttpStream stream = testing_support::runTask(client.open(HttpRequest::get(url, 20s)));
            testing_support::runTask(stream.readBody());
        } catch (const std::exception& error) {
            streamed = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(streamed, expected + url.toString()) << path;
        QString consumed;
        qint64 handed = 0;
        try {
            HttpStream stream = testing_support::runTask(client.open(HttpRequest::get(url, 20s)));
            testing_support::runTask(
                stream.consumeBody([&](QByteArrayView piece) { handed += piece.size(); }));
        } catch (const std::exception& error) {
            consumed = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(consumed, expected + url.toString()) << path;
        EXPECT_LE(handed, 16777216) << path; // nothing past the limit reaches the consumer
    }
    // The limit itself is a size that passes; one byte less does not.
    HttpRequest exact = HttpRequest::get(server.url(QStringLiteral("/exact")), 5s);
    exact.maxBodyBytes = 1000;
    EXPECT_EQ(testing_support::runTask(client.send(exact)).body.size(), 1000);
    exact.maxBodyBytes = 999;
    EXPECT_TRUE(failureOf(client, exact).contains(u"larger than the limit of 999 bytes"));
    // A consumed body within its limit arrives whole, a piece of at most 64 KiB at a time.
    for (const char* path : {"/four", "/four-chunked"}) {
        HttpStream stream = testing_support::runTask(
            client.open(HttpRequest::get(server.url(QString::fromLatin1(path)), 20s)));
        QByteArray joined;
        qsizetype largest = 0;
        testing_support::runTask(stream.consumeBody([&](QByteArrayView piece) {
            joined += piece;
            largest = std::max(largest, piece.size());
        }));
        EXPECT_EQ(joined.size(), 4 * 1024 * 1024) << path;
        EXPECT_TRUE(joined.startsWith("{\"code\":1") && joined.endsWith('x')) << path;
        EXPECT_LE(largest, 64 * 1024) << path;
    }

    // The 16 MB bodies and their copies (about 30 MiB); no reply comes near its 300 MB.
    const long peak = testing_support::peakResidentMiB();
    EXPECT_GT(before, 0);
    EXPECT_LT(peak - before, 64);
}

// A reply that is not being read holds Qt's network thread back: what the server gets to send is
// what the socket buffers and the read buffer take, not the whole body. (Requests of every verb start
// from the event loop, after the read buffer size was first set.)
TEST(HttpClient, AnUnreadReplyHoldsTheNetworkThreadBack) {
    constexpr std::size_t kHuge = 300u * 1024 * 1024;
    // The server's thread writes the count while the test reads it, hence the atomic; shared
    // ownership keeps it alive for as long as a handler or provider holds it.
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    LocalHttpServer server;
    server.server().Get("/huge", [sent](const httplib::Request&, httplib::Response& response) {
        // The provider runs after this handler has returned, so the chunk lives on the heap and
        // the provider holds a share of it. One buffer serves every call of a reply.
        auto chunk = std::make_shared<std::string>(std::size_t{64} * 1024, 'x');
        response.set_content_provider(
            kHuge, "application/octet-stream",
            [chunk, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::size_t size = std::min(chunk->size(), kHuge - offset);
                // write() blocks while the socket's buffers are full, and the count moves only
                // after it succeeds. A client that stops reading therefore shows as a number that
                // stands still.
                if (!sink.write(chunk->data(), size))
                    return false;
                *sent = offset + size;
                return true;
            });
    });
    server.start();
    HttpClient client;
    HttpRequest request = HttpRequest::get(server.url(QStringLiteral("/huge")), 20s);
    // Lifts the body limit to the full size, so that the reply is held back by not being read and
    // not ended by the limit.
    request.maxBodyBytes = static_cast<qint64>(kHuge);
    HttpStream stream = testing_support::runTask(client.open(request));
    EXPECT_EQ(stream.status(), 200);
    // The server writes until the buffers are full and then stalls: wait for that plateau (the
    // count unchanged for half a second). Unheld, the whole body crosses the loopback first.
    std::size_t plateau = 0;
    QElapsedTimer still;
    still.start();
    // The wait keeps the event loop turning; were it blocked, a client that does not hold back
    // could look as if it did.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each change restarts the clock, so 500 ms must pass without a single new piece.
            // Requiring a plateau above zero keeps the wait from ending before the server has sent
            // anything.
            if (const std::size_t now = sent->load(); now != plateau) {
                plateau = now;
                still.restart();
            }
            return plateau > 0 && still.elapsed() >= 500;
        },
        20000))
        << "the server never stopped sending; it got to send " << sent->load() << " bytes";
    EXPECT_LT(plateau, std::size_t{48} * 1024 * 1024) << "bytes the server got to send";
    stream.discard();
}

TEST(HttpClient, AClientDestroyedWithARequestInFlightEndsItWithAFailure) {
    LocalHttpServer server;
    server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(800ms);
        response.set_content("late", "text/plain");
    });
    server.start();
    auto client = std::make_unique<HttpClient>();
    QString failure;
    bool ended = false;
    // A coroutine lambda called on the spot: it runs to its first suspension, so send() has been
    // called when control comes back. The lambda object is gone by then, so everything comes in as
    // parameters and nothing is captured. The address is copied into the coroutine, and http is
    // not used after co_await, since the client may no longer exist.
    auto request = [](HttpClient& http, QUrl url, QString& text, bool& done) -> QCoro::Task<void> {
        try {
            co_await http.send(HttpRequest::get(url, 5000ms));
        } catch (const std::exception& error) {
            text = QString::fromUtf8(error.what());
        }
        // Set on both paths: a request that succeeded would also end the wait, and then fail the
        // check on the empty text.
        done = true;
    }(*client, server.url(QStringLiteral("/slow")), failure, ended);
    QTest::qWait(100);
    // The program shuts down (or a test ends) while the reply is still on its way.
    client.reset();
    // Ended by the reply going away, long before the request's 5 s time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 2000));
    EXPECT_TRUE(failure.contains(u"Connection closed")) << failure.toStdString();
}
