// Pure rules of the catalog client: episode lists, shown texts and page counts of replies,
// version comparison, download pages.

#include "core/display_text.h"
#include "core/errors.h"
#include "models/episode.h"
#include "models/filter_request.h"
#include "models/video_detail.h"
#include "models/video_page.h"
#include "services/download_link_service.h"
#include "services/version_compare.h"

#include <gtest/gtest.h>

using namespace quenna;

TEST(EpisodeList, PlayTextParsing) {
    const struct {
        const char* play;
        QList<Episode> expected;
    } cases[] = {
        {"第1集$http://a/1#第2集$http://a/2$$$第1集$http://b/1",
         {{"第1集", "http://a/1"}, {"第2集", "http://a/2"}, {"第1集", "http://b/1"}}},
        {"$http://no-name#no-dollar#  正片 $ http://x/y$z  ", {{"正片", "http://x/y$z"}}},
        {"预告$", {{"预告", ""}}},
        {"", {}},
        {"$$$#$$$", {}},
        {" a $b # # c$d$$$e$f ", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Episode::parsePlayText(QString::fromUtf8(c.play)), c.expected) << c.play;
}

TEST(FilterRequest, AcceptsOnlyTheThreeKindsWithAValue) {
    // Both parts are trimmed before they are checked and stored, so the padded input equals the
    // request built from clean values.
    EXPECT_EQ(FilterRequest::make(QStringLiteral(" area "), QStringLiteral(" 大陆 ")),
              (FilterRequest{QStringLiteral("area"), QStringLiteral("大陆")}));
    EXPECT_TRUE(FilterRequest::make(QStringLiteral("class"), QStringLiteral("喜剧")));
    EXPECT_TRUE(FilterRequest::make(QStringLiteral("year"), QStringLiteral("2024")));
    EXPECT_FALSE(FilterRequest::make(QStringLiteral("type"), QStringLiteral("电影")));
    // A value made only of spaces is empty after trimming and is refused like a missing one.
    EXPECT_FALSE(FilterRequest::make(QStringLiteral("area"), QStringLiteral("   ")));
}

TEST(VersionCompare, Table) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2", "1.2.0", 0},       {"1.10.0", "1.9.9", 1}, {"v2-beta3", "2.3.0", 0},
        {"1.2.3.4", "1.2.3.9", 0}, {"1.3.9", "1.4", -1},   {"", "0.0.0", 0},
        {"abc", "0.0.1", -1},      {"2", "1.99.99", 1},    {"1.4.0+7", "1.4.0", 0},
    };
    for (const auto& c : cases) {
        const int result = compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result is compared, which leaves compareVersions free to return any
        // positive or negative number.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    // This number does not fit a signed 64-bit integer; it must be reported, not wrapped into a
    // smaller version.
    EXPECT_THROW(compareVersions(QStringLiteral("1.99999999999999999999"), QStringLiteral("1.0")),
                 FormatError);
}

TEST(DownloadPages, DerivedFromSupportOrBuiltIn) {
    const QStringList builtIn = DownloadLinkService::fallbackUrls();
    // Pinning the size keeps the fallback rows below from passing on two empty lists.
    ASSERT_EQ(builtIn.size(), 2);
    const struct {
        const char* support;
        QStringList expected;
    } cases[] = {
        {"https://help.example.com:8443/contact?x=1#top", {"https://download.example.com/"}},
        {"http://a.b.c.example.org/", {"http://download.example.org/"}},
        {" https://support.example.net ", {"https://download.example.net/"}},
        {"https://localhost/", builtIn},
        {"ftp://help.example.com/", builtIn},
        {"not a url", builtIn},
        {"", builtIn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadLinkService::resolve(QString::fromUtf8(c.support)), c.expected) << c.support;
}

TEST(CatalogText, WhatAServerSendsIsShownWithoutControlCharacters) {
    const QString longName = QStringLiteral("长").repeated(10000);
    const struct {
        // The first row passes its byte length, 3 + 1 + 6 = 10, because the conversion would
        // otherwise end at the zero byte.
        QString sent;
        QString line;    // as a name
        QString running; // as a synopsis
    } cases[] = {
        {QString::fromUtf8("空\0字符", 10), QStringLiteral("空字符"), QStringLiteral("空字符")},
        {QStringLiteral("控制\x01字符\x07\t换行\r\n片名"), QStringLiteral("控制字符 换行 片名"),
         QStringLiteral("控制字符 换行\n片名")},
        {QStringLiteral("a\r\rb\u0085c\x7f"),
         QStringLiteral("a b"
                        "c"),
         QStringLiteral("a\n\nbc")},
        {QStringLiteral("🎬 全家福 👨‍👩‍👧‍👦"),
         QStringLiteral("🎬 全家福 👨‍👩‍👧‍👦"),
         QStringLiteral("🎬 全家福 👨‍👩‍👧‍👦")},
        {QStringLiteral("\u202Bمرحبا\u202C \u200F片名"), QStringLiteral("\u202Bمرحبا\u202C \u200F片名"),
         QStringLiteral("\u202Bمرحبا\u202C \u200F片名")},
        {longName, longName, longName},
    };
    // A tab becomes a space in both forms. A line break becomes a space in a name and a newline in
    // a synopsis, CRLF counting as one break: "a\r\rb" gives "a b" and "a\n\nb". Joiners inside
    // emoji and direction marks are not control characters here and must survive.
    for (const auto& c : cases) {
        EXPECT_EQ(singleLineText(c.sent), c.line) << c.sent.toStdString();
        EXPECT_EQ(runningText(c.sent), c.running) << c.sent.toStdString();
    }

    // The readers apply it to every shown text of a title.
    const Json reply = Json::parse(R"({"data": {"id": "1", "name": "空\u0000字符", "type": "剧\u0007集",
        "area": "大\n陆", "content": "第一行\r\n第二行\u0001", "play": "第\u00011集$http://a/1#第2集$http://a/2"}})");
    // The escapes sit in a raw string, so it is the JSON parser that turns them into real control
    // characters.
    const VideoDetail detail = VideoDetail::fromReply(reply, QStringLiteral("s"));
    EXPECT_EQ(detail.summary.name, QStringLiteral("空字符"));
    EXPECT_EQ(detail.summary.type, QStringLiteral("剧集"));
    EXPECT_EQ(detail.area, QStringLiteral("大 陆"));
    EXPECT_EQ(detail.content, QStringLiteral("第一行\n第二行"));
    ASSERT_EQ(detail.episodes.size(), 2);
    EXPECT_EQ(detail.episodes[0].name, QStringLiteral("第1集"));
}

TEST(CatalogPage, CountsBeyondAPageNumberAreClamped) {
    const struct {
        const char* reply;
        qint64 page, pageCount, total;
    } cases[] = {
        {R"({"page": 2, "pagecount": 2147483648, "total": 1e12, "list": []})", 2, 2147483647, 2147483647},
        {R"({"page": -3, "pagecount": -5, "total": -5, "list": [{"id": "a"}]})", 1, 0, 1},
        {R"({"page": 9223372036854775807, "pagecount": 18446744073709551615, "list": []})", 2147483647,
         2147483647, 0},
        {R"({"list": [{"id": "a"}, {"id": "b"}]})", 1, 0, 2},
    };
    // Values above 2147483647 are cut to it, even 18446744073709551615, which would be -1 if read
    // as signed. A page below 1 or absent becomes 1, a negative page count becomes 0, and a
    // negative or absent total becomes the length of the list.
    for (const auto& c : cases) {
        const VideoPage page = VideoPage::fromReply(Json::parse(c.reply), QStringLiteral("s"));
        EXPECT_EQ(page.page, c.page) << c.reply;
        EXPECT_EQ(page.pageCount, c.pageCount) << c.reply;
        EXPECT_EQ(page.total, c.total) << c.reply;
    }
}
