// The program's list of keyboard shortcuts: what the panel shows, the sequences the window's
// shortcuts are made of, and the key a tooltip names.

#include "views/components/keyboard_shortcuts.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <gtest/gtest.h>

using namespace quenna;

// The key in brackets is the first one of the action's entry, written for reading, so Alt+Left
// appears as Alt+←. A text whose action is empty or unknown comes back unchanged, and an empty
// text stays empty instead of turning into a lone "(M)".
TEST(KeyboardShortcuts, TooltipsNameTheFirstKeyOfTheirAction) {
    const struct {
        const char* text;
        const char* action;
        const char* shown;
    } cases[] = {
        {"全屏", "fullscreen", "全屏 (F11)"}, {"退出全屏", "fullscreen", "退出全屏 (F11)"},
        {"静音", "mute", "静音 (M)"},         {"暂停", "playPause", "暂停 (Space)"},
        {"返回", "back", "返回 (Alt+←)"},     {"倍速", "", "倍速"},
        {"下一集", "noSuchAction", "下一集"}, {"", "mute", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            KeyboardShortcuts::withKey(QString::fromUtf8(c.text), QString::fromUtf8(c.action)).toStdString(),
            c.shown)
            << c.action;
}

// Sequences use the portable key names that Qt parses, not the arrows of the tooltips. An action
// can have a tooltip key and still yield no sequence: mute shows M above, yet its list here is
// empty.
TEST(KeyboardShortcuts, TheWindowsShortcutsComeFromTheList) {
    const struct {
        const char* action;
        QVariantList sequences;
    } cases[] = {
        {"search", {"Ctrl+F", "/"}},
        {"back", {"Alt+Left", "Backspace"}},
        {"help", {"?"}},
        {"escape", {"Esc"}},
        // Read by the player itself, not by a window shortcut.
        {"mute", {}},
        {"noSuchAction", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardShortcuts::sequences(QString::fromUtf8(c.action)), c.sequences) << c.action;
}

TEST(KeyboardShortcuts, ThePanelListsEveryEntryOnceUnderItsSectionHeading) {
    KeyboardShortcuts model;
    // Checks the model against the item model contract and aborts on a violation. It is declared
    // after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Must hold before the loop, which uses the model's row number as an index into entries().
    ASSERT_EQ(model.rowCount(), KeyboardShortcuts::entries().size());
    QSet<QString> actions;
    QStringList headings;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const auto& entry = KeyboardShortcuts::entries().at(row);
        // Action names must be unique across all sections, because withKey and sequences look an
        // entry up by that name alone.
        EXPECT_FALSE(actions.contains(entry.action)) << entry.action.toStdString();
        actions.insert(entry.action);
        EXPECT_EQ(index.data(KeyboardShortcuts::KeysRole).toString(),
                  entry.keys.join(QStringLiteral(" 或 ")));
        EXPECT_FALSE(index.data(KeyboardShortcuts::DescriptionRole).toString().isEmpty());
        // Collects a heading from each row that is flagged as the first of its group. If a section
        // were split in two and flagged twice, its name would appear twice in the list and the
        // comparison below would fail.
        if (index.data(KeyboardShortcuts::FirstInGroupRole).toBool())
            headings << index.data(KeyboardShortcuts::GroupRole).toString();
    }
    // Each section is headed once, in the panel's order.
    EXPECT_EQ(headings, (QStringList{"全局", "海报列表", "播放器"}));
}
