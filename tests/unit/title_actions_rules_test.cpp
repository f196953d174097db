// The title actions' rules that need no window or network: filter links and the problem
// report's texts.

#include "screens/detail/filter_values.h"
#include "screens/detail/title_actions.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using quenna::FilterLink;
using quenna::FilterLinksModel;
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

TEST(TitleActionsRules, FilterLinksNameEachAreaAndClassThenAValidYear) {
    const auto detail = [](const char* area, const char* videoClass, const char* year) {
        quenna::VideoDetail d;
        d.area = QString::fromUtf8(area);
        d.summary.videoClass = QString::fromUtf8(videoClass);
        d.summary.year = QString::fromUtf8(year);
        return d;
    };
    const FilterLink us{"area", "public", "美国"}, uk{"area", "public", "英国"};
    const FilterLink drama{"class", "sell", "剧情"}, year{"year", "calendar_today", "2023"};
    const struct {
        quenna::VideoDetail detail;
        QList<FilterLink> links;
    } cases[] = {
        {detail("美国/英国", "剧情", " 2023 "), {us, uk, drama, year}},
        {detail("", "剧情,剧情", "2023年"), {drama}},
        {detail("", "", ""), {}},
    };
    FilterLinksModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (const auto& c : cases) {
        const QList<FilterLink> links = TitleActions::filterLinksFor(c.detail);
        EXPECT_EQ(links, c.links) << c.detail.area.toStdString();
        model.set(links);
        ASSERT_EQ(model.count(), c.links.size());
        for (int row = 0; row < model.count(); ++row) {
            EXPECT_EQ(model.data(model.index(row), FilterLinksModel::KindRole).toString(), c.links[row].kind);
            EXPECT_EQ(model.data(model.index(row), FilterLinksModel::IconRole).toString(), c.links[row].icon);
            EXPECT_EQ(model.data(model.index(row), FilterLinksModel::ValueRole).toString(),
                      c.links[row].value);
        }
    }
    // The same links again change nothing shown.
    model.set({});
    EXPECT_EQ(resets.count(), 3);
}

TEST(TitleActionsRules, ReportTexts) {
    // Without an error code the whole error field is left out, but the closing separator stays.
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
    // An empty source leaves its place in the address empty, hence three slashes.
    EXPECT_EQ(TitleActions::reportUrl("", "9", 1), QStringLiteral("client:///9?episode=1 | "));
}

} // namespace
