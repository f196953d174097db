// The pure readers of the endpoint manager: address normalization, directory replies, probe
// replies, recovery codes and the cached source table.

#include "core/errors.h"
#include "core/json_text.h"
#include "services/endpoint_manager.h"
#include "services/endpoint_readers.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace quenna;

namespace {

// Builds a code the way decodeRecoveryCode expects it: the prefix, then the payload's JSON in
// URL-safe base64. padded decides whether the closing "=" signs stay.
QString recoveryCode(const Json& payload, bool padded) {
    QByteArray encoded =
        QByteArray::fromStdString(payload.dump())
            .toBase64(padded ? QByteArray::Base64UrlEncoding
                             : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("STR1:") + QString::fromLatin1(encoded);
}

// Turns the outcome into text that a table can compare: the message of the Error thrown, or an
// empty string when the code was accepted. Exceptions not derived from Error pass through and fail
// the test.
QString failureOf(const QString& code) {
    try {
        endpoint_readers::decodeRecoveryCode(code);
    } catch (const Error& error) {
        return error.text();
    }
    return {};
}

} // namespace

TEST(EndpointReaders, AddressNormalization) {
    struct Case {
        const char* input;
        const char* directory;
        const char* api;
    };
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"host.example", "https://host.example/api_list/", "https://host.example/api/provide/"},
        {"  http://h:8080/ ", "http://h:8080/api_list/", "http://h:8080/api/provide/"},
        {"h.example/api/provide///", "https://h.example/api/provide/api_list/",
         "https://h.example/api/provide/"},
        {"https://h.example/api_list", "https://h.example/api_list/",
         "https://h.example/api_list/api/provide/"},
        {"https://h.example/x/api_list//", "https://h.example/x/api_list/",
         "https://h.example/x/api_list/api/provide/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(endpoint_readers::normalizeDirectoryAddress(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.directory));
        EXPECT_EQ(endpoint_readers::normalizeApiAddress(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.api));
        // Normalizing twice changes nothing.
        EXPECT_EQ(endpoint_readers::normalizeApiAddress(
                      endpoint_readers::normalizeApiAddress(QString::fromUtf8(c.input))),
                  QString::fromUtf8(c.api));
    }
}

TEST(EndpointReaders, GroupValuesInTheirOrderOnly) {
    // These are the seven non-empty selections from pool, chain and links, each in that fixed
    // order.
    for (const char* group :
         {"pool", "chain", "links", "pool,chain", "pool,links", "chain,links", "pool,chain,links"})
        EXPECT_TRUE(endpoint_readers::isGroupValue(QString::fromUtf8(group))) << group;
    // The check is exact: it neither trims, lower-cases nor sorts. Callers have to clean the text
    // first, as the directory reader does with "  Pool,Chain ".
    for (const char* group :
         {"", "chain,pool", "links,pool", "pool, chain", "pool,pool", "Pool", "pool,chain,links,"})
        EXPECT_FALSE(endpoint_readers::isGroupValue(QString::fromUtf8(group))) << group;
}

TEST(EndpointReaders, DirectoryReplyEntries) {
    // The code 1.7 passes because its fraction is dropped before the comparison with 1. The group
    // is trimmed and lower-cased, giving "pool,chain" for entries that name none.
    const Json reply = {
        {"code", 1.7},
        {"api_version", 1},
        {"group", "  Pool,Chain "},
        {"sources", Json::array({
                        Json{{"id", " a "}, {"name", " Alpha "}, {"url", "a.example"}},
                        "not an object",
                        Json{{"id", 7}, {"url", "http://n7/api/provide"}, {"group", " POOL,chain"}},
                        Json{{"id", ""}, {"url", "x.example"}},
                        Json{{"id", "nourl"}},
                        Json{{"id", "other"}, {"url", "o.example"}, {"group", "pool"}},
                        Json{{"id", "nullname"}, {"name", nullptr}, {"url", "n.example"}, {"group", nullptr}},
                    })},
    };
    const auto parsed = endpoint_readers::readDirectoryReply(QByteArray::fromStdString(reply.dump()));
    ASSERT_TRUE(parsed.accepted);
    using Entry = endpoint_readers::DirectoryEntry;
    // The id 7 becomes text, and a missing or null name falls back to the id. The entries keep the
    // order of the reply.
    const QList<Entry> expected = {
        {QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("https://a.example/api/provide/"),
         QStringLiteral("pool,chain")},
        {QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("http://n7/api/provide/"),
         QStringLiteral("pool,chain")},
        {QStringLiteral("nullname"), QStringLiteral("nullname"),
         QStringLiteral("https://n.example/api/provide/"), QStringLiteral("pool,chain")},
    };
    EXPECT_EQ(parsed.entries, expected);
}

// A rejected reply can still carry information: a different numeric api_version is reported as a
// mismatch, and a non-blank server_version is passed on trimmed, even where api_version is
// missing.
TEST(EndpointReaders, DirectoryReplyRejections) {
    struct Case {
        const char* body;
        bool accepted;
        // Empty means that no mismatch was found, which is not the same as a rejection: many of
        // the rejected rows leave it empty.
        std::optional<qint64> mismatch;
        std::optional<QString> serverVersion;
    };
    // The code is judged first, so code 0 with api_version 2 reports no mismatch. The texts "1" do
    // not count as numbers for either field. Missing or null sources mean an empty list, but an
    // object in their place rejects the reply. Broken JSON and invalid UTF-8 are rejected too,
    // without an exception.
    const Case cases[] = {
        {R"({"code":1,"api_version":1,"group":"links"})", true, {}, {}},
        {R"({"code":1,"api_version":1,"group":"links","sources":null})", true, {}, {}},
        {R"({"code":1,"group":"pool","sources":[]})", false, {}, {}},
        {R"({"code":1,"group":"pool","server_version":" 3.1 "})", false, {}, QStringLiteral("3.1")},
        {R"({"code":1,"api_version":2,"server_version":" 2.0.1 ","group":"pool"})", false, 2,
         QStringLiteral("2.0.1")},
        {R"({"code":1,"api_version":2,"server_version":"  "})", false, 2, {}},
        {R"({"code":0,"api_version":2})", false, {}, {}},
        {R"({"code":"1","api_version":1,"group":"pool"})", false, {}, {}},
        {R"({"code":1,"api_version":"1","group":"pool"})", false, {}, {}},
        {R"({"code":1,"api_version":1,"group":"chain,pool","sources":[]})", false, {}, {}},
        {R"({"code":1,"api_version":1,"group":"pool","sources":{"id":"a"}})", false, {}, {}},
        {R"([1,2])", false, {}, {}},
        {R"({"code":1,"api_version":1,"group":"pool","sources":[)", false, {}, {}},
        {"\xff\xfe", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto parsed = endpoint_readers::readDirectoryReply(QByteArray(c.body));
        EXPECT_EQ(parsed.accepted, c.accepted);
        EXPECT_EQ(parsed.mismatchedVersion, c.mismatch);
        EXPECT_EQ(parsed.serverVersion, c.serverVersion);
        // Holds for each row, because the accepted ones list no sources and the rejected ones must
        // not hand out a partial list.
        EXPECT_TRUE(parsed.entries.isEmpty());
    }
}

// A probe reply may leave out api_version, unlike a directory reply, but a version given as text
// makes it unusable. A source that is present and not empty must equal the one asked for after
// trimming.
TEST(EndpointReaders, ProbeReplies) {
    using Kind = endpoint_readers::ProbeVerdict::Kind;
    struct Case {
        const char* body;
        Kind kind;
    };
    // The version is checked before the source: with api_version 2 and a foreign source the
    // verdict is VersionMismatch, not Unusable.
    const Case cases[] = {
        {R"({"code":1})", Kind::Usable},
        {R"({"code":1.9,"api_version":1,"source":" s "})", Kind::Usable},
        {R"({"code":1,"source":""})", Kind::Usable},
        {R"({"code":1,"source":"other"})", Kind::Unusable},
        {R"({"code":0})", Kind::Unusable},
        {R"({"code":1,"api_version":"1"})", Kind::Unusable},
        {R"({"code":1,"api_version":2,"source":"other"})", Kind::VersionMismatch},
        {R"(["code",1])", Kind::Unusable},
        {"", Kind::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(endpoint_readers::readProbeReply(QByteArray(c.body), QStringLiteral("s")).kind, c.kind);
    }
    const auto mismatch = endpoint_readers::readProbeReply(
        R"({"code":1,"api_version":2,"server_version":" 2.5 "})", QStringLiteral("s"));
    EXPECT_EQ(mismatch.serverApiVersion, 2);
    EXPECT_EQ(mismatch.serverVersion, QStringLiteral("2.5"));
}

// Six entries give three addresses. "dir.example" and "dir.example/" normalize to the same address
// and count once, the number 5 is read as a host name, and the ftp address and null are dropped.
TEST(EndpointReaders, RecoveryCodeWithAndWithoutPadding) {
    // Lengths chosen so that the payload needs padding.
    const Json payload = {{"v", 1},
                          {"type", "streaming_apilist"},
                          {"api_list", Json::array({"dir.example", "http://d2.example/api_list",
                                                    "dir.example/", 5, "ftp://x.example", nullptr})}};
    const QStringList expected = {QStringLiteral("https://dir.example/api_list/"),
                                  QStringLiteral("http://d2.example/api_list/"),
                                  QStringLiteral("https://5/api_list/")};
    const QString padded = recoveryCode(payload, true);
    const QString bare = recoveryCode(payload, false);
    // Without this check a changed payload whose length is a multiple of three bytes would make
    // both codes identical, and the unpadded form would go untested.
    ASSERT_TRUE(padded.endsWith(u'=')) << "the test payload must need padding";
    EXPECT_EQ(endpoint_readers::decodeRecoveryCode(padded), expected);
    EXPECT_EQ(endpoint_readers::decodeRecoveryCode(bare), expected);
    // White space is allowed around the code and right after the prefix; mid(5) cuts off the five
    // characters of "STR1:" so that it can be put in again with blanks.
    EXPECT_EQ(endpoint_readers::decodeRecoveryCode(QStringLiteral("  STR1: \t ") + bare.mid(5) +
                                                   QStringLiteral(" \n")),
              expected);
}

// The faults follow the order of the checks: prefix, decoding, v and type, presence of the list,
// and finally whether any address in it is usable. Each stage has its own message.
TEST(EndpointReaders, RecoveryCodeFaults) {
    const auto code = [](const Json& payload) { return recoveryCode(payload, false); };
    const Json good = {{"v", 1}, {"type", "streaming_apilist"}, {"api_list", {"d.example"}}};
    // Works on a copy of the good payload, so each case differs from a valid code in one key only
    // and the error can be traced to it.
    const auto with = [&](const char* key, const Json& value) {
        Json changed = good;
        changed[key] = value;
        return code(changed);
    };
    const auto without = [&](const char* key) {
        Json changed = good;
        changed.erase(key);
        return code(changed);
    };
    struct Case {
        QString code;
        QString error;
    };
    // "ab+/" fails because those two signs belong to the ordinary base64 alphabet, not the
    // URL-safe one. "[1]" is valid JSON but not an object, and that counts as undecodable. An
    // empty api_list is reported as missing, while a filled one without a usable address gets the
    // last message.
    const Case cases[] = {
        {QStringLiteral("str1:") + code(good).mid(5), QStringLiteral("恢复码前缀错误")},
        {QString(), QStringLiteral("恢复码前缀错误")},
        {QStringLiteral("STR1:***"), QStringLiteral("恢复码无法解码")},
        {QStringLiteral("STR1:ab+/"), QStringLiteral("恢复码无法解码")},
        {QStringLiteral("STR1:中文"), QStringLiteral("恢复码无法解码")},
        {QStringLiteral("STR1:") +
             QString::fromLatin1(QByteArray("\xff\xfe{}").toBase64(QByteArray::Base64UrlEncoding)),
         QStringLiteral("恢复码无法解码")},
        {QStringLiteral("STR1:") +
             QString::fromLatin1(QByteArray("[1]").toBase64(QByteArray::Base64UrlEncoding)),
         QStringLiteral("恢复码无法解码")},
        {QStringLiteral("STR1:") +
             QString::fromLatin1(QByteArray("{").toBase64(QByteArray::Base64UrlEncoding)),
         QStringLiteral("恢复码无法解码")},
        {with("v", 2), QStringLiteral("恢复码数据格式错误")},
        {without("v"), QStringLiteral("恢复码数据格式错误")},
        {with("type", "streaming"), QStringLiteral("恢复码数据格式错误")},
        {with("type", Json::array({"streaming_apilist"})), QStringLiteral("恢复码数据格式错误")},
        {with("api_list", Json::array()), QStringLiteral("恢复码没有 APIList")},
        {with("api_list", "d.example"), QStringLiteral("恢复码没有 APIList")},
        {without("api_list"), QStringLiteral("恢复码没有 APIList")},
        {with("api_list", Json::array({"", "ftp://x", nullptr, "   "})), QStringLiteral("恢复码 URL 无效")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(failureOf(c.code), c.error);
    }
    // A v given as text raises TypeError, whereas a wrong number or a missing v gives the data
    // format message above.
    EXPECT_THROW(endpoint_readers::decodeRecoveryCode(with("v", "1")), TypeError);
}

// The first half checks that a table survives writing and reading, the second what is saved from a
// damaged one.
TEST(EndpointReaders, CachedTableRoundTripAndDamage) {
    const QList<StreamingSource> sources = {
        {QStringLiteral("b"),
         QStringLiteral("Beta"),
         {{QStringLiteral("pool"), QStringLiteral("https://b/api/provide/"), 40}}},
        {QStringLiteral("a"),
         QStringLiteral("阿尔法"),
         {{QStringLiteral("chain"), QStringLiteral("https://a1/api/provide/"), -1},
          {QStringLiteral("chain"), QStringLiteral("https://a2/api/provide/"), -1}}},
    };
    // The exact text shows that sources and nodes keep their order, that non-ASCII names are
    // written unescaped and that the latency is left out.
    const QString text = StreamingSource::toCacheText(sources);
    EXPECT_EQ(text,
              QStringLiteral(
                  R"([{"id":"b","name":"Beta","nodes":[{"group":"pool","url":"https://b/api/provide/"}]},)"
                  R"({"id":"a","name":"阿尔法","nodes":[{"group":"chain","url":"https://a1/api/provide/"},)"
                  R"({"group":"chain","url":"https://a2/api/provide/"}]}])"));
    auto read = StreamingSource::fromCacheText(text);
    ASSERT_TRUE(read);
    QList<StreamingSource> unmeasured = sources;
    // A measured latency does not survive the cache: the 40 comes back as -1, the value the
    // unmeasured nodes carry.
    unmeasured[0].nodes[0].latencyMs = -1;
    EXPECT_EQ(*read, unmeasured);

    // Text that is not an array, or not complete JSON, gives an empty optional, which callers can
    // tell apart from a table that was read.
    EXPECT_FALSE(StreamingSource::fromCacheText(QStringLiteral("{}")));
    EXPECT_FALSE(StreamingSource::fromCacheText(QStringLiteral("[{")));
    // Sources without an id or without nodes are skipped. The second "x" replaces the first, nodes
    // included, but keeps its place ahead of "y". Reading ends at the element "stop", which is not
    // an object, so the sound entry "z" after it is not returned.
    const auto damaged = StreamingSource::fromCacheText(QStringLiteral(
        R"([{"id":"x","nodes":[{"url":"u1"},{"url":"u1","group":"pool"},{"group":"pool"},7]},)"
        R"({"id":"","nodes":[{"url":"u"}]},{"id":"empty","nodes":[]},{"id":"y","name":5,"nodes":[{"url":"u2"}]},)"
        R"({"id":"x","name":"X2","nodes":[{"url":"u3"}]},"stop",{"id":"z","nodes":[{"url":"u4"}]}])"));
    ASSERT_TRUE(damaged);
    // A missing group reads as empty text, and the name 5 becomes "5".
    const QList<StreamingSource> expected = {
        {QStringLiteral("x"), QStringLiteral("X2"), {{QString(), QStringLiteral("u3"), -1}}},
        {QStringLiteral("y"), QStringLiteral("5"), {{QString(), QStringLiteral("u2"), -1}}},
    };
    EXPECT_EQ(*damaged, expected);
}
