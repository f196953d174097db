pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The settings destination: the status line, nine tiles, the playback switches and the version,
// and the panels the tiles open. What each tile does and when it is enabled is decided by the settings state.
Flickable {
    id: page

    required property AppServices services
    required property HomeScreenState home
    readonly property SettingsState settings: home.settings
    // The width the layout is chosen from: the page less its side margins.
    readonly property real available: width - 40
    // From 760 the content takes half the width with three tile columns (all nine tiles fit the
    // smallest window without scrolling), below it the full width with two; the tiles are
    // flatter in three columns. The content stays in the middle, so no half of a wide window is
    // left empty.
    readonly property bool wide: available >= 760
    readonly property int columns: wide ? 3 : 2
    readonly property real tileRatio: wide ? 1.55 : 1.25
    readonly property real contentSide: wide ? available / 2 : available

    contentHeight: column.implicitHeight + 22 + 80
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Connections {
        target: page.settings
        function onPanelRequested(tile) {
            switch (tile) {
            case SettingsState.Restore: recoveryPanel.open(); break
            case SettingsState.Pages: pagesPanel.open(); break
            case SettingsState.ClearCache: cleanConfirm.open(); break
            case SettingsState.Appearance: appearancePanel.open(); break
            case SettingsState.Update: updatePanel.open(); break
            case SettingsState.About: aboutPanel.open(); break
            }
        }
        function onAppearancePanelCloseRequested() { appearancePanel.close() }
        function onRecoveryPanelCloseRequested() { recoveryPanel.close() }
    }

    Column {
        id: column
        x: 20 + (page.available - width) / 2
        y: 22
        width: page.contentSide

        Label {
            text: "设置"
            font.pixelSize: 24
            font.bold: true
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 16 }

        Column {
            id: content
            width: parent.width

            Rectangle {
                id: status
                width: parent.width
                height: statusRow.implicitHeight + 26
                radius: 14
                color: Theme.surfaceContainerHigh
                RowLayout {
                    id: statusRow
                    x: 16
                    y: 13
                    width: parent.width - 32
                    spacing: 10
                    Item {
                        implicitWidth: 19
                        implicitHeight: 19
                        ProgressRing {
                            objectName: "settingsBusyRing"
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            strokeWidth: 2
                            visible: page.home.startup.settingsBusy
                        }
                        MaterialIcon {
                            anchors.centerIn: parent
                            visible: !page.home.startup.settingsBusy
                            name: "info"
                            size: 19
                            color: Theme.primary
                        }
                    }
                    Label {
                        objectName: "settingsStatus"
                        Layout.fillWidth: true
                        text: page.home.startup.statusText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: Theme.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            Item { width: 1; height: 14 }

            Grid {
                id: tiles
                objectName: "settingsTiles"
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns
                width: parent.width
                columns: page.columns
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: page.settings.tiles
                    SettingsTile {
                        required property int index
                        required property string tileLabel
                        required property string tileIcon
                        required property bool tileAvailable
                        required property bool tileAttention
                        objectName: "settingsTile" + index
                        width: tiles.tileWidth
                        height: tiles.tileWidth / page.tileRatio
                        text: tileLabel
                        iconName: tileIcon
                        enabled: tileAvailable
                        attention: tileAttention
                        onClicked: page.settings.openTile(index)
                    }
                }
            }
            Item { width: 1; height: 12 }
            SettingSwitch {
                objectName: "autoPlayNextSwitch"
                width: parent.width
                text: "自动播放下一集"
                checked: page.settings.autoPlayNext
                onToggled: checked => page.settings.autoPlayNext = checked
            }
            Item { width: 1; height: 8 }
            SettingSwitch {
                objectName: "hardwareDecodingSwitch"
                width: parent.width
                text: "硬件解码"
                checked: page.settings.hardwareDecoding
                onToggled: checked => page.settings.hardwareDecoding = checked
            }
            Item { width: 1; height: 20 }
            Label {
                objectName: "versionLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.home.startup.versionLabel
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }

    ConfirmDialog {
        id: cleanConfirm
        objectName: "cleanConfirm"
        title: "清理缓存？"
        message: "将清理图片和临时文件，可以释放部分存储空间。\n\n不会删除收藏、观看历史、恢复服务信息或其它个人设置。"
        confirmText: "清理"
        confirmFilled: true
        onConfirmed: page.settings.clearCacheConfirmed()
    }

    AdaptivePanel {
        id: aboutPanel
        objectName: "aboutPanel"
        title: "关于应用"
        content: Column {
            id: about
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 8
            spacing: 8
            readonly property real innerWidth: width - 48
            Label {
                text: page.settings.aboutTitle
                font.pixelSize: 22
                font.bold: true
                color: Theme.onSurface
            }
            Label {
                text: "Quenna"
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Item { width: 1; height: 4 }
            Repeater {
                model: page.settings.aboutDetails
                Label {
                    required property string modelData
                    objectName: "aboutDetail"
                    width: parent ? parent.width - 48 : 0
                    text: modelData
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.onSurface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Label {
                text: "数据目录"
                font.pixelSize: 14
                color: Theme.onSurface
            }
            RowLayout {
                width: about.innerWidth
                spacing: 4
                // Selectable, and copied whole by the button: what a user pastes when asking for help.
                TextEdit {
                    id: dataFolder
                    objectName: "dataFolder"
                    Layout.fillWidth: true
                    text: page.settings.dataFolder
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: 13
                    font.family: "monospace"
                    color: Theme.onSurfaceVariant
                    selectionColor: Theme.primary
                    selectedTextColor: Theme.onPrimary
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "数据目录：" + text
                }
                TextButton {
                    objectName: "copyDataFolder"
                    text: "复制"
                    iconName: "content_copy"
                    onClicked: {
                        dataFolder.selectAll()
                        dataFolder.copy()
                    }
                }
            }
        }
    }

    AdaptivePanel {
        id: updatePanel
        objectName: "updatePanel"
        title: "客户端更新"
        content: Column {
            id: update
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 8
            Label {
                objectName: "updateHeading"
                width: update.width - 48
                text: page.settings.updateHeading
                font.pixelSize: 16
                font.bold: true
                color: Theme.onSurface
            }
            Label {
                objectName: "updateVersion"
                width: update.width - 48
                topPadding: 4
                visible: text !== ""
                text: page.settings.updateVersionLine
                font.pixelSize: 14
                color: Theme.primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: 8 }
            Label {
                objectName: "updateText"
                width: update.width - 48
                text: page.settings.updateText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Item { width: 1; height: 16 }
            DownloadPageButtons {
                width: update.width - 48
                settings: page.settings
            }
        }
    }

    AdaptivePanel {
        id: appearancePanel
        objectName: "appearancePanel"
        title: "外观设置"
        content: Column {
            Repeater {
                model: page.settings.appearanceLabels
                SettingsPanelRow {
                    required property int index
                    required property string modelData
                    readonly property bool inForce: index === page.settings.appearanceIndex(page.services.app.themeMode)
                    objectName: "appearance" + index
                    width: parent ? parent.width : 0
                    text: modelData
                    iconName: page.settings.appearanceIcons[index]
                    trailingIconName: inForce ? "check_circle" : ""
                    trailingColor: Theme.primary
                    Accessible.role: Accessible.RadioButton
                    Accessible.checkable: true
                    Accessible.checked: inForce
                    onClicked: page.settings.chooseAppearance(index)
                }
            }
        }
    }

    AdaptivePanel {
        id: pagesPanel
        objectName: "pagesPanel"
        title: "发布页"
        content: Column {
            Label {
                visible: page.settings.pageLabels.length === 0
                leftPadding: 24
                rightPadding: 24
                bottomPadding: 8
                text: page.settings.pagesEmptyText
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Repeater {
                model: page.settings.pageLabels
                SettingsPanelRow {
                    required property int index
                    required property string modelData
                    objectName: "publicationPage" + index
                    width: parent ? parent.width : 0
                    text: modelData
                    iconName: "public"
                    trailingIconName: "open_in_new"
                    onClicked: page.settings.openPublicationPage(index)
                }
            }
        }
    }

    AdaptivePanel {
        id: recoveryPanel
        objectName: "recoveryPanel"
        title: "恢复服务"
        onClosed: page.settings.recoveryPanelClosed()
        content: Column {
            id: recovery
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 8
            readonly property real innerWidth: width - 48
            Label {
                width: recovery.innerWidth
                text: "没有恢复码？打开下载页获取。"
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Item { width: 1; height: 10 }
            DownloadPageButtons {
                width: recovery.innerWidth
                settings: page.settings
            }
            Item { width: 1; height: 14 }
            ScrollView {
                id: codeScroll
                readonly property real lineHeight: codeField.font.pixelSize * 1.45
                width: recovery.innerWidth
                height: Math.max(3 * lineHeight, Math.min(6 * lineHeight, codeField.contentHeight))
                        + codeField.topPadding + codeField.bottomPadding
                TextArea {
                    id: codeField
                    objectName: "recoveryField"
                    text: page.settings.recoveryText
                    onTextChanged: if (text !== page.settings.recoveryText) page.settings.recoveryText = text
                    placeholderText: "粘贴恢复码"
                    placeholderTextColor: Theme.onSurfaceVariant
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: 14
                    color: Theme.onSurface
                    selectByMouse: true
                    enabled: !page.settings.recoveryBusy
                    Accessible.name: "粘贴恢复码"
                    Accessible.role: Accessible.EditableText
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: restoreButton
                    background: Rectangle {
                        radius: Theme.textFieldRadius
                        color: "transparent"
                        border.width: codeField.activeFocus ? 2 : 1
                        border.color: codeField.activeFocus ? Theme.primary : Theme.outline
                    }
                }
            }
            Item { width: 1; height: 12 }
            FilledButton {
                id: restoreButton
                objectName: "restoreButton"
                width: recovery.innerWidth
                text: page.settings.recoveryButtonText
                enabled: !page.settings.recoveryBusy
                onClicked: page.settings.restoreService()
            }
            Label {
                objectName: "recoveryError"
                visible: page.settings.recoveryError !== ""
                width: recovery.innerWidth
                topPadding: 10
                text: page.settings.recoveryError
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.error
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
