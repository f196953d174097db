import QtQuick
import QtQuick.Controls
import Quenna

// The application frame: one navigation stack over the whole window. The home screen stays at the
// bottom; the other screens are pushed over it.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    required property AppServices services

    title: services.app.title
    width: 1280
    height: 800
    minimumWidth: 1024
    minimumHeight: 600
    visible: false // the runner shows it once its frame is restored
    color: Theme.pageBackground
    // Controls drawn by the toolkit's own style (menus, radio buttons, scroll bars) take the
    // theme's colours rather than the desktop's light palette.
    palette.window: Theme.surfaceContainer
    palette.windowText: Theme.onSurface
    palette.base: Theme.surfaceContainer
    palette.alternateBase: Theme.surfaceContainerHigh
    palette.text: Theme.onSurface
    palette.button: Theme.surfaceContainerHigh
    palette.buttonText: Theme.onSurface
    palette.brightText: Theme.onPrimary
    palette.highlight: Theme.secondaryContainer
    palette.highlightedText: Theme.onSecondaryContainer
    palette.light: Theme.surfaceContainerHighest
    palette.midlight: Theme.surfaceContainerHigh
    palette.mid: Theme.outline
    palette.dark: Theme.onSurfaceVariant
    palette.shadow: Theme.scrim
    palette.placeholderText: Theme.onSurfaceVariant
    palette.toolTipBase: Theme.inverseSurface
    palette.toolTipText: Theme.inverseOnSurface

    Binding {
        target: Theme
        property: "dark"
        value: window.services.app.dark
    }
    Binding {
        target: Theme
        property: "animationMs"
        value: window.services.app.themeAnimationMs
    }

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        // Screens change at once: a stack in transition swallows clicks, and a click on the rail
        // just after a title opened was lost.
        pushEnter: Transition {}
        pushExit: Transition {}
        popEnter: Transition {}
        popExit: Transition {}
        replaceEnter: Transition {}
        replaceExit: Transition {}
        // Sized by the window from the start: the stack sizes its first item only after making
        // it, and a home screen made at width 0 would build the narrow navigation bar's entries
        // and then replace them by the rail's before the first frame.
        initialItem: HomeScreen {
            width: window.width
            height: window.height
            services: window.services
        }
    }

    // Back from any pushed screen, as its back button does; not from full screen, whose page has
    // no back button either. In a text field Backspace stays with the field (it takes the key
    // before any shortcut).
    Shortcut {
        sequences: KeyboardShortcuts.sequences("back")
        enabled: stack.depth > 1 && window.visibility !== Window.FullScreen
        onActivated: stack.pop()
    }
    Shortcut {
        sequences: KeyboardShortcuts.sequences("help")
        onActivated: shortcutsPanel.open()
    }
    ShortcutsPanel {
        id: shortcutsPanel
    }

    // Local storage failures and addresses the desktop could not open, whichever screen asked:
    // above every screen.
    SnackBar {
        id: storageNotice
        objectName: "storageNotice"
    }
    Connections {
        target: window.services.app
        function onStorageFailed(notice) {
            storageNotice.show(notice, 6000)
        }
        function onLinkFailed(notice) {
            storageNotice.show(notice, 8000)
        }
        function onPresented() {
            if (window.services.app.readOnlyNotice !== "")
                storageNotice.show(window.services.app.readOnlyNotice, 10000)
        }
    }
}
