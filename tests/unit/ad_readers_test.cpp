// The pure parts of the ad store: record reading and writing, pack parsing, file names, groups and
// the tracking address.

#include "core/errors.h"
#include "models/ad_item.h"
#include "models/lenient_integer.h"
#include "services/ad_readers.h"
#include "services/ad_service.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace quenna;

// Text fields are trimmed, mark and type are also lower-cased, and a number is taken as its text,
// so 7 becomes "7". A null title reads as empty, and the width 300.9 loses its fraction.
TEST(AdItem, ReadsTextFormsAndIntegers) {
    const Json object =
        parseJson(
            QStringLiteral(
                R"({"mark":" C111 ","number":7,"pic":" https://i.example/a.png ","pic_height":"250","pic_width":300.9,)"
                R"("status":1,"title":null,"type":" TEXT ","url":"https://x.example/","_local_pic":"/tmp/a.png"})"))
            .value();
    const AdItem item = AdItem::fromJson(object);
    EXPECT_EQ(item.mark, QStringLiteral("c111"));
    EXPECT_EQ(item.number, QStringLiteral("7"));
    EXPECT_EQ(item.pic, QStringLiteral("https://i.example/a.png"));
    EXPECT_EQ(item.picHeight, 250);
    EXPECT_EQ(item.picWidth, 300);
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(item.title, QString());
    EXPECT_EQ(item.type, QStringLiteral("text"));
    EXPECT_EQ(item.localPic, QStringLiteral("/tmp/a.png"));

    // Text counts only when all of it is a number: "300" gives 300 but "12x" gives 0. Fractions
    // are cut towards zero, so -2.7 becomes -2, and 1e30 is held at the largest qint64 instead of
    // overflowing. Other JSON kinds give 0.
    const struct {
        const char* json;
        qint64 value;
    } integers[] = {{"300", 300},   {"\"300\"", 300}, {"\"abc\"", 0},
                    {"null", 0},    {"-2.7", -2},     {"true", 0},
                    {"\"12x\"", 0}, {"[1]", 0},       {"1e30", std::numeric_limits<qint64>::max()}};
    for (const auto& c : integers)
        EXPECT_EQ(lenientInteger(parseJson(QByteArray(c.json)).value()), c.value) << c.json;
    // The integer 1 enables an ad, as the first object shows, but the same value written as 1.0
    // does not.
    EXPECT_FALSE(AdItem::fromJson(parseJson(QStringLiteral(R"({"status":1.0})")).value()).enabled());
}

TEST(AdItem, WritesTheTenKeysInOrder) {
    AdItem item;
    item.mark = QStringLiteral("d101");
    item.picHeight = 90;
    item.picWidth = 728;
    item.status = QStringLiteral("1");
    // Comparing the dumped text, not the parsed object, is what pins the key order. It also shows
    // that unset fields are written as empty strings and not left out.
    EXPECT_EQ(
        item.toJson().dump(),
        R"({"mark":"d101","number":"","pic":"","pic_height":90,"pic_width":728,"status":"1","title":"",)"
        R"("type":"","url":"","_local_pic":""})");
    // Reading back what was written must give an equal item, so a field added to only one
    // direction can break this check.
    EXPECT_EQ(AdItem::fromJson(item.toJson()), item);
    EXPECT_FALSE(item.hasLocalImage());
}

// The list runs from the first "[" after the marker to the last "]" in the text. In the first case
// the earlier [1] is ignored, the record with a blank mark and the bare 3 are skipped, and "D101"
// is kept in lower case although its status is "0".
TEST(AdPack, ParsesTheListAfterTheMarker) {
    const struct {
        const char* text;
        QStringList marks; // empty with failure=true: FormatError
        bool failure = false;
    } cases[] = {
        {"var a = [1]; var packJson = [{\"mark\":\"D101\",\"status\":\"0\"},{\"mark\":\" "
         "\"},3,{\"mark\":\"901\"}];",
         {"d101", "901"}},
        {"[{\"mark\":\"a101\"}] packJson", {}}, // the "[" must come after the marker
        {"packJson = {\"mark\":\"a101\"}", {}}, // no array
        {"no marker [{\"mark\":\"a101\"}]", {}},
        {"packJson = [{\"mark\":\"a101\"}", {}}, // no closing bracket
        {"packJson = [] ]", {}, true},           // from the first "[" to the last "]"
        {"packJson = [{\"mark\":}]", {}, true},
        {"packJson=[[{\"mark\":\"a101\"}]]", {}}, // elements that are not objects are skipped
    };
    for (const auto& c : cases) {
        // Two outcomes are kept apart: without a marker or brackets the result is an empty list,
        // while brackets around text that is not valid JSON throw. "[] ]" is such a text, since
        // the last bracket is taken in.
        if (c.failure) {
            EXPECT_THROW(ad_readers::readPack(QString::fromUtf8(c.text)), FormatError) << c.text;
            continue;
        }
        QStringList marks;
        for (const AdItem& item : ad_readers::readPack(QString::fromUtf8(c.text)))
            marks.append(item.mark);
        EXPECT_EQ(marks, c.marks) << c.text;
    }
}

TEST(AdPack, NamesFilesAndDirectories) {
    // The expected hashes are literals, so a change to the algorithm fails here even if it is
    // consistent with itself. A non-ASCII character still gives 16 digits.
    EXPECT_EQ(ad_readers::stableHash(QString()), QStringLiteral("cbf29ce484222325"));
    EXPECT_EQ(ad_readers::stableHash(QStringLiteral("a")), QStringLiteral("af63dc4c8601ec8c"));
    EXPECT_EQ(ad_readers::stableHash(QStringLiteral("foobar")), QStringLiteral("85944171f73967e8"));
    EXPECT_EQ(ad_readers::stableHash(QStringLiteral("中")).size(), 16);

    // A known content type wins over the address: "image/png" with a.jpg gives ".png". An empty or
    // unlisted type falls back to the ending of the address's path, ignoring case and query, so
    // "A.PNG?x=.gif" gives ".png". An ending that is not recognised gives ".img".
    const struct {
        const char* type;
        const char* address;
        const char* extension;
    } extensions[] = {
        {"image/png", "http://h/a.jpg", ".png"},
        {"image/gif", "http://h/a", ".gif"},
        {"image/webp", "http://h/a", ".webp"},
        {"image/jpeg", "http://h/a.png", ".jpg"},
        {"", "http://h/A.PNG?x=.gif", ".png"},
        {"", "http://h/a.JPEG", ".jpg"},
        {"", "http://h/a.webp", ".webp"},
        {"", "http://h/a.bmp", ".img"},
        {"image/svg+xml", "http://h/a.gif", ".gif"},
        {"", "http://h/a.jpg/", ".img"},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(ad_readers::imageExtension(QString::fromUtf8(c.type), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.extension))
            << c.address;

    EXPECT_EQ(ad_readers::tokenDirectoryName(QStringLiteral("a/b c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(ad_readers::tokenDirectoryName(QStringLiteral("Ok-1.2_x")), QStringLiteral("Ok-1.2_x"));
    EXPECT_EQ(ad_readers::tokenDirectoryName(QStringLiteral("..")), QStringLiteral(".."));
    // Replacement goes by whole character, not by UTF-16 unit: the emoji takes two units but gives
    // one underscore, so the result has three and not four.
    EXPECT_EQ(ad_readers::tokenDirectoryName(QStringLiteral("广告😀")), QStringLiteral("___"));

    for (const char* valid : {"http://h/p.js", "https://h:8443/x"})
        EXPECT_TRUE(ad_readers::isWebAddress(QString::fromUtf8(valid))) << valid;
    for (const char* invalid : {"", "h/p.js", "ftp://h/p.js", "http:///p.js", "file:///etc/passwd"})
        EXPECT_FALSE(ad_readers::isWebAddress(QString::fromUtf8(invalid))) << invalid;
}

// A mark matches when the prefix is followed by digits alone and their value lies in the range. A
// trailing letter, an inner space or a missing number rejects it.
TEST(AdGroups, MarksBelongToAtMostOneGroup) {
    EXPECT_TRUE(ad_readers::markInRange(QStringLiteral("c111"), QStringLiteral("c"), 111, 115));
    EXPECT_FALSE(ad_readers::markInRange(QStringLiteral("c110"), QStringLiteral("c"), 111, 115));
    EXPECT_FALSE(ad_readers::markInRange(QStringLiteral("c111x"), QStringLiteral("c"), 111, 115));
    EXPECT_FALSE(ad_readers::markInRange(QStringLiteral("c 111"), QStringLiteral("c"), 111, 115));
    EXPECT_FALSE(ad_readers::markInRange(QStringLiteral("c"), QStringLiteral("c"), 111, 115));
    // A number too long to be a sensible mark must be rejected, not wrap round into the range.
    EXPECT_FALSE(
        ad_readers::markInRange(QStringLiteral("c99999999999999999999"), QStringLiteral("c"), 111, 115));
    // The rows sit on the edges of the text group: 901 and 950 belong to it, 900 and 951 do not.
    // An empty optional compares unequal to AdGroup::text, so those rows expect false.
    const struct {
        const char* mark;
        std::optional<AdGroup> group;
    } marks[] = {{"950", AdGroup::text}, {"901", AdGroup::text}, {"900", std::nullopt},
                 {"951", std::nullopt},  {"a116", std::nullopt}, {"c110", std::nullopt},
                 {"c111x", std::nullopt}};
    for (const auto& c : marks) {
        AdItem item;
        item.mark = QString::fromUtf8(c.mark);
        // Image groups also need a cached file; text ads need none.
        EXPECT_EQ(AdService::belongsTo(item, AdGroup::text), c.group == AdGroup::text) << c.mark;
    }
    EXPECT_EQ(adGroupFromName(QStringLiteral("banner")), AdGroup::banner);
    // Group names are case-sensitive, and an unknown one gives no group.
    EXPECT_FALSE(adGroupFromName(QStringLiteral("Banner")));
    EXPECT_EQ(adPlacement(QStringLiteral("detail"), QStringLiteral("side-c")),
              QStringLiteral("client://detail/side-c"));
}

// The node's path, query and fragment are dropped, and a fixed tracking path follows the host. An
// explicit port and the brackets of an IPv6 host are kept.
TEST(AdTracking, KeepsTheNodesSchemeHostAndPortOnly) {
    AdItem item;
    item.mark = QStringLiteral("c112");
    item.url = QStringLiteral("https://shop.example/p?q=a b&r=中");
    const struct {
        const char* node;
        const char* prefix;
    } cases[] = {
        {"http://node.example:8080/deep/api/provide/?ac=list#x",
         "http://node.example:8080/streaming/trackclick/?"},
        {"https://node.example/api/provide/", "https://node.example/streaming/trackclick/?"},
        {"https://[::1]:9443/api/", "https://[::1]:9443/streaming/trackclick/?"},
    };
    const QString agent = ad_readers::userAgent(QStringLiteral("linux"), QStringLiteral("Debian 12 (x)"),
                                                QStringLiteral("1.2.3"));
    EXPECT_EQ(agent, QStringLiteral("linux | Debian 12 (x) | StreamingClient/1.2.3"));
    for (const auto& c : cases) {
        // The height comes before the width in these arguments, while the query writes width
        // first. Both are rounded to whole numbers: 599.5 becomes height=600 and 1023.4 becomes
        // width=1023.
        const QUrl url = ad_readers::trackingUrl(QString::fromUtf8(c.node), item,
                                                 QStringLiteral("client://filter/area/banner/2"), 599.5,
                                                 1023.4, agent, 1234567890123456);
        // The encoded form is compared because it shows the exact escapes. A space becomes "+",
        // and the "&" inside the ad's own address becomes %26, so it cannot split the outer query.
        // The character 中 is written as its three UTF-8 bytes.
        EXPECT_EQ(
            url.toEncoded().toStdString(),
            std::string(c.prefix) +
                "id=800999&webpageName=c112&ref=https%3A%2F%2Fshop.example%2Fp%3Fq%3Da+b%26r%3D%E4%B8%AD"
                "&url=client%3A%2F%2Ffilter%2Farea%2Fbanner%2F2&userAgent=linux+%7C+Debian+12+%28x%29+%7C+"
                "StreamingClient%2F1.2.3&width=1023&height=600&rand=1234567890123456");
    }
    // A node that is not an address gives an invalid QUrl, which callers can test for, instead of
    // a partial one.
    EXPECT_FALSE(
        ad_readers::trackingUrl(QStringLiteral("not a node"), item, QString(), 1, 1, agent, 1).isValid());
}
