// The title actions' rules that need no window or network: filter links and the problem
// report's texts.

#include "screens/detail/filter_values.h"
#include "screens/detail/title_actions.h"

#include <gtest/gtest.h>

using quenna::splitFilterValues;
using quenna::TitleActions;
using quenna::validFilterYear;

namespace {

TEST(TitleActionsRules, FilterValuesSplitTrimAndDropRepeats) {
    const struct {
        const char* text;
        QStringList values;
    } cases[] = {
        {"动作,喜剧/动作 | 冒险", {"动作", "喜剧", "冒险"}},
        {"大陆，香港", {"大陆", "香港"}},
        {" ,, / | ", {}},
        {"", {}},
        {"剧情", {"剧情"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitFilterValues(QString::fromUtf8(c.text)), c.values) << c.text;
}

TEST(TitleActionsRules, FilterYears) {
    for (const char* yes : {"2024", " 1999 ", "1000", "2199"})
        EXPECT_TRUE(validFilterYear(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"999", "2200", "24", "20a4", "2024年", "", "+202", "٢٠٢٤"})
        EXPECT_FALSE(validFilterYear(QString::fromUtf8(no))) << no;
}

TEST(TitleActionsRules, ReportTexts) {
    const QString plain =
        TitleActions::reportContent("1.2.0", "7", "macos", "14.1", "lumen", 3, std::nullopt);
    EXPECT_EQ(plain, QStringLiteral("StreamingClient/1.2.0+7 | macos 14.1 | source=lumen | episode=3 | "));
    const QString failing =
        TitleActions::reportContent("1.2.0", "7", "linux", "Debian 12", "lumen", 1, QStringLiteral("P220"));
    EXPECT_EQ(failing,
              QStringLiteral(
                  "StreamingClient/1.2.0+7 | linux Debian 12 | source=lumen | episode=1 | error=P220 | "));
    EXPECT_EQ(TitleActions::reportUrl("lumen", "10101", 2),
              QStringLiteral("client://lumen/10101?episode=2 | "));
    EXPECT_EQ(TitleActions::reportUrl("", "9", 1), QStringLiteral("client:///9?episode=1 | "));
}

} // namespace
