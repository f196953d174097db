/*
 * Checks three independent helpers: reading fields and display text out of parsed JSON, the
 * wording of the error types, and splitting a comma-separated address list. The JSON tests go from
 * raw bytes through parseJson to an optional value, which the readers then turn into text or
 * integers. Nothing is shared between the tests, so they run in any order.
 */
#include "core/build_config.h"
#include "core/errors.h"
#include "core/json_text.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quenna;

TEST(JsonText, TextFormOfEveryType) {
    // Numbers keep the form they had in the source, so 1.0 does not shrink to 1, and object keys
    // keep their order (b before a). JSON null has no text of its own and yields the fallback.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("abc")", "abc"},
        {"12", "12"},
        {"-7", "-7"},
        {"1.0", "1.0"},
        {"1.5", "1.5"},
        {"0.1", "0.1"},
        {"true", "true"},
        {"false", "false"},
        {"null", "fallback"},
        {"[1,\"a\"]", "[1,\"a\"]"},
        {R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
        {R"("中文")", "中文"},
    };
    for (const auto& c : cases) {
        const auto value = parseJson(QByteArray(c.json));
        // Stops the test before the dereference below, since a failed parse leaves the optional
        // empty.
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(textForm(*value, QStringLiteral("fallback")), QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(JsonText, FieldReaders) {
    const Json object = *parseJson(
        QByteArray(R"({"n":3.9,"neg":-2.7,"s":"7","nul":null,"t":"x","huge":18446744073709551615})"));
    EXPECT_EQ(textOf(object, "missing", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(textOf(object, "s"), QStringLiteral("7"));
    // Fractions are cut towards zero: 3.9 gives 3, and -2.7 gives -2 where rounding down would
    // give -3.
    EXPECT_EQ(numberOf(object, "n"), 3);
    EXPECT_EQ(numberOf(object, "neg"), -2);
    EXPECT_EQ(numberOf(object, "huge"), std::numeric_limits<qint64>::max()); // not wrapped negative
    // A missing field and an explicit null both read as no value, but a string is an error even
    // when it holds digits, as "7" does below.
    EXPECT_FALSE(numberOf(object, "missing"));
    EXPECT_FALSE(numberOf(object, "nul"));
    EXPECT_THROW(numberOf(object, "s"), TypeError);
    EXPECT_EQ(numberOr(object, "missing", 5), 5);
    // Asking a non-object for a field gives the default instead of throwing.
    EXPECT_EQ(textOf(Json::array(), "x", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(parseJson(QByteArray("{broken")));
}

TEST(Errors, TextForms) {
    EXPECT_STREQ(StateError(QStringLiteral("No source selected")).what(), "Bad state: No source selected");
    EXPECT_EQ(ApiVersionMismatchException(2, QStringLiteral("2.1.0")).text(),
              QStringLiteral("API 版本不兼容：当前客户端 API v1，服务器 API v2。请升级客户端。"));
    EXPECT_FALSE(ApiVersionMismatchException(2, QString()).serverVersion());
    EXPECT_EQ(ApiBusinessException(QStringLiteral("API error")).text(), QStringLiteral("API error"));
    EXPECT_TRUE(TimeoutError(QStringLiteral("http://x/"), 8000).text().toLower().contains(u"timeout"));
}

TEST(BuildConfig, AddressListParsing) {
    // Split at the commas, the input has six pieces. The blank one, the ftp one and the one
    // without a host are dropped, the first is trimmed, and the last repeats it, so two addresses
    // remain in input order.
    EXPECT_EQ(
        BuildConfig::parseAddressList(
            QStringLiteral(" https://a.example/api_list/ ,,ftp://b.example/,"
                           "http://c.example/x,https:///nohost,https://a.example/api_list/")),
        QStringList({QStringLiteral("https://a.example/api_list/"), QStringLiteral("http://c.example/x")}));
    EXPECT_EQ(BuildConfig::builtinApiLists().size(), 10);
    EXPECT_EQ(BuildConfig::builtinDownloadUrls().size(), 2);
    for (const QString& page : BuildConfig::builtinDownloadUrls())
        EXPECT_TRUE(page.startsWith(u"https://download.")) << page.toStdString();
}
