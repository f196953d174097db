/*
 * Holds the fixed shortcut table and answers from it in two ways: as a read-only list model for
 * display, and through lookups by action name for key sequences and tooltips. The table never
 * changes after it is built, so the model has no reset or change signals to send.
 */
#include "views/components/keyboard_shortcuts.h"

#include <algorithm>

namespace quenna {

namespace {

const QString kGlobal = QStringLiteral("全局");
const QString kLists = QStringLiteral("海报列表");
const QString kPlayer = QStringLiteral("播放器");

// Returns null for an unknown action. The pointer stays valid because it points into the static
// table.
const KeyboardShortcuts::Entry* find(const QString& action) {
    const auto& all = KeyboardShortcuts::entries();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const KeyboardShortcuts::Entry& e) { return e.action == action; });
    return found == all.end() ? nullptr : &*found;
}

} // namespace

KeyboardShortcuts::KeyboardShortcuts(QObject* parent) : QAbstractListModel(parent) {}

const QList<KeyboardShortcuts::Entry>& KeyboardShortcuts::entries() {
    // Rows of one group must stay together and in display order, because a group's start is found
    // by comparing neighbours.
    static const QList<Entry> all{
        {"search", kGlobal, {"Ctrl+F", "/"}, "把光标放进搜索框", {"Ctrl+F", "/"}},
        {"back",
         kGlobal,
         {"Alt+←", "Backspace"},
         "返回上一页（Backspace 在输入框外）",
         {"Alt+Left", "Backspace"}},
        {"escape", kGlobal, {"Esc"}, "关闭对话框；离开搜索页和筛选页", {"Esc"}},
        {"help", kGlobal, {"?"}, "显示快捷键列表", {"?"}},
        {"tab", kGlobal, {"Tab", "Shift+Tab"}, "在控件之间移动", {}},
        {"press", kGlobal, {"Enter", "Space"}, "按下有焦点的按钮", {}},
        {"gridMove", kLists, {"方向键"}, "在海报之间移动", {}},
        {"gridOpen", kLists, {"Enter"}, "打开海报", {}},
        {"playPause", kPlayer, {"Space", "媒体键"}, "播放 / 暂停", {}},
        {"seek", kPlayer, {"←", "→"}, "后退 / 快进 10 秒", {}},
        {"volume", kPlayer, {"↑", "↓", "滚轮"}, "调节音量", {}},
        {"mute", kPlayer, {"M"}, "静音 / 取消静音", {}},
        {"fullscreen", kPlayer, {"F11", "F"}, "全屏 / 退出全屏", {}},
        {"exitFullscreen", kPlayer, {"Esc"}, "退出全屏", {}},
    };
    return all;
}

int KeyboardShortcuts::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries().size());
}

QVariant KeyboardShortcuts::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries().size())
        return {};
    const Entry& entry = entries().at(index.row());
    switch (role) {
    case GroupRole:
        return entry.group;
    case FirstInGroupRole:
        // True for "search", "gridMove" and "playPause", the rows where the group differs from the
        // one before.
        return index.row() == 0 || entries().at(index.row() - 1).group != entry.group;
    case KeysRole:
        return entry.keys.join(QStringLiteral(" 或 "));
    case DescriptionRole:
        return entry.description;
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyboardShortcuts::roleNames() const {
    return {{GroupRole, "group"},
            {FirstInGroupRole, "firstInGroup"},
            {KeysRole, "keys"},
            {DescriptionRole, "description"}};
}

// An unknown action and one without sequences, such as "mute", both give an empty list.
QVariantList KeyboardShortcuts::sequences(const QString& action) {
    QVariantList sequences;
    if (const Entry* entry = find(action))
        for (const QString& sequence : entry->sequences)
            sequences << sequence;
    return sequences;
}

// Uses the printed key, not the sequence: "back" adds " (Alt+←)". An empty text stays empty, so no
// tooltip consists of a key alone.
QString KeyboardShortcuts::withKey(const QString& text, const QString& action) {
    const Entry* entry = find(action);
    if (!entry || entry->keys.isEmpty() || text.isEmpty())
        return text;
    return text + QStringLiteral(" (") + entry->keys.first() + u')';
}

} // namespace quenna
