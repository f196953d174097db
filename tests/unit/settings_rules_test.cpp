// The rules of the settings destination, checked without a window: the texts of the download,
// publication and update panels.

#include "screens/home/settings_state.h"

#include <gtest/gtest.h>

using namespace quenna;

TEST(SettingsRules, PanelTexts) {
    // Three addresses show the numbering: the first download page carries no number, the later
    // ones take their position, so the second entry is 2. Publication pages count from 1 instead,
    // and an empty list gives no labels.
    const QStringList three{"https://a.example/", "https://b.example/", "https://c.example/"};
    EXPECT_EQ(SettingsState::downloadPageLabels(three),
              (QStringList{"打开下载页", "备用下载页 2", "备用下载页 3"}));
    EXPECT_TRUE(SettingsState::downloadPageLabels({}).isEmpty());
    // The addresses themselves are never shown.
    EXPECT_EQ(SettingsState::publicationPageLabels(three.mid(0, 2)), (QStringList{"网址1", "网址2"}));

    EXPECT_EQ(SettingsState::updateHeadingText(true), QStringLiteral("有新版可用"));
    EXPECT_EQ(SettingsState::updateBodyText(true), QStringLiteral("建议下载新版。"));
    EXPECT_EQ(SettingsState::updateHeadingText(false), QStringLiteral("检查客户端下载"));
    EXPECT_EQ(SettingsState::updateBodyText(false), QStringLiteral("可前往下载页查看最新版本。"));

    // Only the two versions are filled in, and the result is an engaged optional, so the case
    // without an update has to pass std::nullopt itself.
    const auto update = [](const char* current, const char* latest) {
        UpdateInfo info;
        info.currentVersion = QString::fromUtf8(current);
        info.latestVersion = QString::fromUtf8(latest);
        return std::optional<UpdateInfo>(info);
    };
    EXPECT_EQ(SettingsState::updateVersionText(std::nullopt), QString());
    // Both versions are trimmed before use. A blank current version drops the bracketed part,
    // while a latest version of one space trims to nothing and leaves no text.
    EXPECT_EQ(SettingsState::updateVersionText(update(" 2.0.3 ", "2.1.0")),
              QStringLiteral("新版本 2.1.0（当前 2.0.3）"));
    EXPECT_EQ(SettingsState::updateVersionText(update("", "2.1.0")), QStringLiteral("新版本 2.1.0"));
    EXPECT_EQ(SettingsState::updateVersionText(update("2.0.3", " ")), QString());

    // The order of the lines is part of the rule, since the checks below pick them by index: 0
    // build, 2 libmpv, 3 mode, 4 decoder. An empty decoder name means nothing has played yet.
    EXPECT_EQ(SettingsState::aboutDetailLines("417", "6.4.2", "mpv 0.35.1", false, ""),
              (QStringList{"构建号：417", "Qt：6.4.2", "libmpv：mpv 0.35.1", "解码方式：软件解码",
                           "当前解码器：本次尚未播放"}));
    EXPECT_EQ(SettingsState::aboutDetailLines("", "6.4.2", "", false, "").value(0),
              QStringLiteral("构建号：未标注"));
    EXPECT_EQ(SettingsState::aboutDetailLines("", "6.4.2", "", false, "").value(2),
              QStringLiteral("libmpv：未能加载"));
    const struct {
        bool hardware;
        const char* decoder;
        const char* mode;
        const char* current;
    } decoding[] = {
        {true, "no", "解码方式：硬件解码优先（不可用时使用软件解码）", "当前解码器：软件解码（no）"},
        {true, "vaapi", "解码方式：硬件解码优先（不可用时使用软件解码）", "当前解码器：硬件解码（vaapi）"},
        {false, "no", "解码方式：软件解码", "当前解码器：软件解码（no）"},
    };
    for (const auto& c : decoding) {
        const QStringList lines = SettingsState::aboutDetailLines("1", "6.4.2", "mpv", c.hardware, c.decoder);
        // value() gives an empty string past the end, so a list that is too short fails the
        // comparison instead of stopping the run.
        EXPECT_EQ(lines.value(3), QString::fromUtf8(c.mode));
        EXPECT_EQ(lines.value(4), QString::fromUtf8(c.current));
    }

    EXPECT_EQ(SettingsState::appearanceIndex(QStringLiteral("system")), 0);
    EXPECT_EQ(SettingsState::appearanceIndex(QStringLiteral("dark")), 1);
    EXPECT_EQ(SettingsState::appearanceIndex(QStringLiteral("light")), 2);
    // An unknown name gives -1 and does not fall back to the first entry.
    EXPECT_EQ(SettingsState::appearanceIndex(QStringLiteral("sepia")), -1);
}
