// The client's services end to end against the demo catalog service: source choice, catalog,
// detail, HLS preparation with ad removal, playback; and failover under injected faults.

#include "support/demo_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using testing_support::CliRun;
using testing_support::DemoServer;
using testing_support::runCli;

namespace {

class DemoCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new DemoServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { server->admin(QStringLiteral("reset")); }

    CliRun cli(const QStringList& args) { return runCli(profile.path(), args); }

    static DemoServer* server;
    QTemporaryDir profile;
};

DemoServer* DemoCliTest::server = nullptr;

// The cached source table as a set of "source node" pairs.
QSet<QString> nodeSet(const QString& table) {
    QSet<QString> pairs;
    for (const QJsonValue& source : QJsonDocument::fromJson(table.toUtf8()).array())
        for (const QJsonValue& node : source.toObject().value(QStringLiteral("nodes")).toArray())
            pairs.insert(source.toObject().value(QStringLiteral("id")).toString() + u' ' +
                         node.toObject().value(QStringLiteral("url")).toString());
    return pairs;
}

} // namespace

TEST_F(DemoCliTest, FromSourceChoiceToAPlayingEpisode) {
    const CliRun imported = cli({QStringLiteral("import-code"), server->recoveryCode()});
    ASSERT_EQ(imported.status, 0) << imported.stderrText.toStdString();
    EXPECT_EQ(imported.lines.size(), 4);
    // A fresh profile has no directory that answered yet: importing a code is expected, not a failure.
    EXPECT_EQ(imported.stderrText, QString()) << imported.stderrText.toStdString();

    // lumen's third node answers late; the choice is one of the two fast ones.
    const CliRun selected = cli({QStringLiteral("select"), QStringLiteral("lumen")});
    ASSERT_EQ(selected.status, 0) << selected.stderrText.toStdString();
    const QString node = selected.lines.value(0).value(QStringLiteral("node")).toString();
    EXPECT_TRUE(node == server->nodeApi(0, 0) || node == server->nodeApi(0, 1)) << node.toStdString();

    const CliRun index = cli({QStringLiteral("index")});
    ASSERT_EQ(index.status, 0) << index.stderrText.toStdString();
    ASSERT_FALSE(index.lines.isEmpty());
    const QString id = index.lines[0].value(QStringLiteral("id")).toString();
    EXPECT_EQ(index.lines[0].value(QStringLiteral("source")).toString(), QStringLiteral("lumen"));

    const CliRun detail = cli({QStringLiteral("detail"), id});
    ASSERT_EQ(detail.status, 0) << detail.stderrText.toStdString();
    const QJsonArray episodes = detail.lines.value(0).value(QStringLiteral("episodes")).toArray();
    ASSERT_FALSE(episodes.isEmpty());
    const QString episode = episodes[0].toObject().value(QStringLiteral("url")).toString();

    const CliRun prepared = cli({QStringLiteral("prepare"), episode, QStringLiteral("--print")});
    ASSERT_EQ(prepared.status, 0) << prepared.stderrText.toStdString();
    const QJsonObject result = prepared.lines.value(prepared.lines.size() - 1);
    ASSERT_TRUE(result.value(QStringLiteral("isLocal")).toBool()) << prepared.stdoutText.toStdString();
    const QString playlist = result.value(QStringLiteral("playlist")).toString();
    EXPECT_TRUE(playlist.contains(u"#EXTINF")) << playlist.toStdString();
    EXPECT_FALSE(playlist.contains(u"127.0.0.2")) << "an inserted ad segment survived";

    const CliRun played = cli({QStringLiteral("play"), result.value(QStringLiteral("url")).toString(),
                               QStringLiteral("--seconds"), QStringLiteral("8")});
    EXPECT_EQ(played.status, 0) << played.stderrText.toStdString();
    bool sawDuration = false;
    qint64 furthest = -1;
    for (const QJsonObject& event : played.lines) {
        const QString name = event.value(QStringLiteral("event")).toString();
        if (name == u"duration")
            sawDuration = event.value(QStringLiteral("ms")).toInteger() > 0;
        else if (name == u"position")
            furthest = std::max(furthest, event.value(QStringLiteral("ms")).toInteger());
    }
    EXPECT_TRUE(sawDuration) << played.stdoutText.toStdString();
    // Playing, not only opened: at least a second of it within the eight.
    EXPECT_GE(furthest, 1000) << played.stdoutText.toStdString();
}

TEST_F(DemoCliTest, FailoverWhenTheNodeDiesAndNothingLostWhenAllFail) {
    ASSERT_EQ(cli({QStringLiteral("import-code"), server->recoveryCode()}).status, 0);
    const CliRun selected = cli({QStringLiteral("select"), QStringLiteral("tianya")});
    ASSERT_EQ(selected.status, 0) << selected.stderrText.toStdString();
    const QString node = selected.lines.value(0).value(QStringLiteral("node")).toString();
    ASSERT_EQ(node, server->nodeApi(1, 0)); // the other node of tianya is the slow one
    ASSERT_EQ(cli({QStringLiteral("categories")}).status, 0);

    // The node in use dies between two requests: the next request fails over and succeeds.
    server->admin(QStringLiteral("dead"), {{QStringLiteral("target"), QStringLiteral("tianya.0")},
                                           {QStringLiteral("mode"), QStringLiteral("refuse")}});
    const CliRun afterDeath = cli({QStringLiteral("list"), QStringLiteral("1")});
    ASSERT_EQ(afterDeath.status, 0) << afterDeath.stderrText.toStdString();
    EXPECT_GT(afterDeath.lines.value(0).value(QStringLiteral("total")).toInt(), 0);
    const CliRun resolved = cli({QStringLiteral("resolve")});
    EXPECT_EQ(resolved.lines.value(0).value(QStringLiteral("node")).toString(), server->nodeApi(1, 1));

    // Every node answers 503: the request fails with the frame's error, and the profile is intact.
    server->admin(QStringLiteral("reset"));
    const CliRun before = cli({QStringLiteral("prefs"), QStringLiteral("list")});
    server->admin(QStringLiteral("error"), {{QStringLiteral("target"), QStringLiteral("tianya")},
                                            {QStringLiteral("status"), QStringLiteral("503")}});
    const CliRun failed = cli({QStringLiteral("list"), QStringLiteral("1")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.lastErrorLine() == u"Bad state: server 503" ||
                failed.lastErrorLine().startsWith(u"Bad state: All nodes for source tianya"))
        << failed.lastErrorLine().toStdString();
    server->admin(QStringLiteral("reset"));
    const CliRun after = cli({QStringLiteral("prefs"), QStringLiteral("list")});
    EXPECT_EQ(after.status, 0);
    // Sources, selection and recovery lists survive; only the last working node may be forgotten,
    // and the rescan may store the same table with its nodes in another arrival order.
    for (const QJsonObject& entry : before.lines) {
        const QString key = entry.value(QStringLiteral("key")).toString();
        if (key.startsWith(u"streaming.last_working_node") || key.startsWith(u"streaming.apilist."))
            continue;
        const auto now = std::find_if(after.lines.begin(), after.lines.end(), [&](const QJsonObject& line) {
            return line.value(QStringLiteral("key")) == entry.value(QStringLiteral("key"));
        });
        ASSERT_NE(now, after.lines.end()) << key.toStdString();
        if (key == u"streaming.sources.v3")
            EXPECT_EQ(nodeSet(now->value(QStringLiteral("value")).toString()),
                      nodeSet(entry.value(QStringLiteral("value")).toString()));
        else
            EXPECT_EQ(*now, entry) << key.toStdString();
    }
}
