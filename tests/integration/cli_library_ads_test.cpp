// quenna-cli's library, ad and cache commands end to end, against a local catalog stand-in.

#include "support/local_http_server.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A line of standard output that is not a JSON object still counts in lines, as an empty object,
// so size checks see it.
struct CliResult {
    int status = -1;
    QList<QJsonObject> lines;
    QString errors;
};

// Runs the command line program to its end in a new process. Successive calls share nothing but
// the profile directory, so what one call finds from an earlier one was stored on disk. An empty
// apiList leaves the --api-lists option out.
CliResult runCli(const QString& profile, const QStringList& args, const QString& apiList = {}) {
    QProcess cli;
    QStringList all{QStringLiteral("--profile"), profile};
    if (!apiList.isEmpty())
        all << QStringLiteral("--api-lists") << apiList;
    cli.start(QStringLiteral(QUENNA_CLI), all + args);
    // False when the program did not start or ran past 60 seconds. EXPECT is used because ASSERT
    // returns without a value and cannot stand in a function that returns one.
    EXPECT_TRUE(cli.waitForFinished(60000));
    CliResult result;
    result.status = cli.exitCode();
    // Output ending in a newline splits into a last empty piece: "{}\n" gives "{}" and "". Without
    // the check that piece would be counted as an object.
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            result.lines.append(QJsonDocument::fromJson(line).object());
    result.errors = QString::fromUtf8(cli.readAllStandardError());
    return result;
}

// Encodes a small picture in memory, so the ad pictures served below are real PNG data that an
// image reader can decode.
std::string png() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Sorting makes the comparison independent of the order in which the program prints the ads.
// Digits sort before letters, so "901" comes ahead of "c111".
QStringList marksOf(const QList<QJsonObject>& lines) {
    QStringList marks;
    for (const QJsonObject& line : lines)
        marks.append(line.value(QStringLiteral("mark")).toString());
    marks.sort();
    return marks;
}

} // namespace

TEST(CliLibrary, FavoritesAndHistoryRoundTrip) {
    QTemporaryDir profile;
    const QString video = QStringLiteral(R"({"id":"42","source":"s1","pid":3,"name":"片名","class":"动作"})");
    auto toggled = runCli(profile.path(), {QStringLiteral("favorite-toggle"), video});
    ASSERT_EQ(toggled.status, 0) << toggled.errors.toStdString();
    // value(0) yields an empty object when nothing was printed, so missing output fails the check
    // instead of reading past the list.
    EXPECT_EQ(toggled.lines.value(0).value(QStringLiteral("favorite")), QJsonValue(true));

    auto favorites = runCli(profile.path(), {QStringLiteral("favorites"), QStringLiteral("s1")});
    ASSERT_EQ(favorites.lines.size(), 1);
    const QJsonObject stored = favorites.lines[0].value(QStringLiteral("video")).toObject();
    // Five keys went in and nine come back: the stored record is filled up to a fixed set of
    // fields, not echoed as given.
    EXPECT_EQ(stored.keys().size(), 9);
    EXPECT_EQ(stored.value(QStringLiteral("class")).toString(), QStringLiteral("动作"));
    EXPECT_TRUE(runCli(profile.path(), {QStringLiteral("favorites"), QStringLiteral("s2")}).lines.isEmpty());

    // One millisecond below the limit: 29999 is reported as not saved, while 30000 with the same
    // other arguments is saved.
    auto early = runCli(profile.path(), {QStringLiteral("history-save"), video, QStringLiteral("1"),
                                         QStringLiteral("29999"), QStringLiteral("60000")});
    EXPECT_EQ(early.lines.value(0).value(QStringLiteral("saved")), QJsonValue(false));
    auto saved = runCli(profile.path(), {QStringLiteral("history-save"), video, QStringLiteral("1"),
                                         QStringLiteral("30000"), QStringLiteral("60000")});
    EXPECT_EQ(saved.lines.value(0).value(QStringLiteral("saved")), QJsonValue(true));
    auto history = runCli(profile.path(), {QStringLiteral("history"), QStringLiteral("s1")});
    // One entry after two attempts shows that the refused save left nothing behind.
    ASSERT_EQ(history.lines.size(), 1);
    EXPECT_EQ(history.lines[0].value(QStringLiteral("position_ms")).toInt(), 30000);
    EXPECT_EQ(history.lines[0].value(QStringLiteral("episode")).toInt(), 1);

    // Exit status tells the failures apart: "[1]" is valid JSON but no video object and gives 1,
    // while one argument too many for history gives 2.
    EXPECT_EQ(runCli(profile.path(), {QStringLiteral("favorite-toggle"), QStringLiteral("[1]")}).status, 1);
    EXPECT_EQ(
        runCli(profile.path(), {QStringLiteral("history"), QStringLiteral("a"), QStringLiteral("b")}).status,
        2);
}

TEST(CliAds, RefreshPickAndClearCache) {
    testing_support::LocalHttpServer server;
    auto& s = server.server();
    // One request per connection, so no server thread stays tied to an idle connection kept open
    // by a client.
    s.set_keep_alive_max_count(1);
    // The handlers ask for server.base() while answering, not when registered, so they can be set
    // up before the server has an address.
    s.Get("/api_list/", [&](const httplib::Request&, httplib::Response& res) {
        const Json source{
            {"id", "s1"}, {"name", "One"}, {"url", server.base().toStdString() + "/api/provide/"}};
        res.set_content(
            Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", Json::array({source})}}
                .dump(),
            "application/json");
    });
    // One path serves every request to the node. Just ac=config gets the data object, whose CDN
    // address and token lead to the ad list: base + "/cdn/" + "demo" + ".js".
    s.Get("/api/provide/", [&](const httplib::Request& req, httplib::Response& res) {
        Json reply{{"code", 1}, {"api_version", 1}, {"source", "s1"}};
        if (req.get_param_value("ac") == "config")
            reply["data"] =
                Json{{"ads_token", "demo"}, {"ads_cdn_url", server.base().toStdString() + "/cdn/"}};
        res.set_content(reply.dump(), "application/json");
    });
    s.Get("/cdn/demo.js", [&](const httplib::Request&, httplib::Response& res) {
        Json items = Json::array();
        for (const char* mark : {"c111", "c112", "d101"})
            items.push_back(Json{{"mark", mark},
                                 {"pic", server.base().toStdString() + "/img/" + mark + ".png"},
                                 {"status", "1"},
                                 {"url", "https://shop.example/"}});
        items.push_back(Json{{"mark", "901"}, {"status", "1"}, {"type", "text"}, {"title", "文字"}});
        // The list goes out as a JavaScript assignment, so the program has to take the array out
        // of the script before parsing it.
        res.set_content("var packJson = " + items.dump() + ";", "application/javascript");
    });
    s.Get(R"(/img/.+)",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(png(), "image/png"); });
    // Started after the handlers are registered and before base() is read for the directory
    // address.
    server.start();
    const QString apiList = server.base() + QStringLiteral("/api_list/");
    QTemporaryDir profile;

    auto refreshed = runCli(profile.path(), {QStringLiteral("ads"), QStringLiteral("refresh")}, apiList);
    ASSERT_EQ(refreshed.status, 0) << refreshed.errors.toStdString();
    EXPECT_EQ(marksOf(refreshed.lines), (QStringList{"901", "c111", "c112", "d101"}));
    // Picture files are checked for the marks starting with c; the text ad 901 has no pic to
    // download.
    for (const QJsonObject& line : refreshed.lines)
        if (line.value(QStringLiteral("mark")).toString().startsWith(u'c')) {
            EXPECT_TRUE(QFileInfo(line.value(QStringLiteral("_local_pic")).toString()).isFile());
        }

    // Five posters are asked for and one comes back, so the number is an upper limit. C112 removes
    // c112, so the exclusion ignores case, and d101 is not offered as a poster.
    auto picked = runCli(profile.path(),
                         {QStringLiteral("ads"), QStringLiteral("pick"), QStringLiteral("poster"),
                          QStringLiteral("5"), QStringLiteral("--exclude"), QStringLiteral("C112")},
                         apiList);
    ASSERT_EQ(picked.status, 0) << picked.errors.toStdString();
    EXPECT_EQ(marksOf(picked.lines), QStringList{QStringLiteral("c111")});
    EXPECT_EQ(runCli(profile.path(), {QStringLiteral("ads"), QStringLiteral("pick"), QStringLiteral("nope"),
                                      QStringLiteral("1")})
                  .status,
              2);

    auto cleared = runCli(profile.path(), {QStringLiteral("clear-cache")}, apiList);
    ASSERT_EQ(cleared.status, 0) << cleared.errors.toStdString();
    // Also true when the directory itself was removed, so the check does not depend on how the
    // cache is emptied.
    EXPECT_TRUE(QDir(profile.path() + QStringLiteral("/data/ads")).isEmpty());
    // The cached list held a text ad, and the server still runs. No output therefore shows that
    // pick reads the cache and does not fetch the list again.
    auto after =
        runCli(profile.path(),
               {QStringLiteral("ads"), QStringLiteral("pick"), QStringLiteral("text"), QStringLiteral("12")},
               apiList);
    EXPECT_TRUE(after.lines.isEmpty());
}
