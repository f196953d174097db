// Pure rules of the catalog client: episode lists, version comparison, download pages.

#include "core/errors.h"
#include "models/episode.h"
#include "models/filter_request.h"
#include "services/download_link_service.h"
#include "services/version_service.h"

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
    EXPECT_EQ(FilterRequest::make(QStringLiteral(" area "), QStringLiteral(" 大陆 ")),
              (FilterRequest{QStringLiteral("area"), QStringLiteral("大陆")}));
    EXPECT_TRUE(FilterRequest::make(QStringLiteral("class"), QStringLiteral("喜剧")));
    EXPECT_TRUE(FilterRequest::make(QStringLiteral("year"), QStringLiteral("2024")));
    EXPECT_FALSE(FilterRequest::make(QStringLiteral("type"), QStringLiteral("电影")));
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
        const int result = VersionService::_compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_THROW(VersionService::_compare(QStringLiteral("1.99999999999999999999"), QStringLiteral("1.0")),
                 FormatError);
}

TEST(DownloadPages, DerivedFromSupportOrBuiltIn) {
    const QStringList builtIn = DownloadLinkService::fallbackUrls();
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
