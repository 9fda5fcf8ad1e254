import QtQuick
import Snoozle.Window 1.0
import QtQuick.Controls
import Snoozle.Settings 1.0

// The settings tab: one scrolling column of the lid cards, the app cards, updates, shortcuts and
// random mode.
Item {
    id: page
    property QtObject model
    // The window's toolbar lies over the top of the page.
    property real titleBarHeight: 0
    // Springs of the lid preview; off in tests.
    property bool animated: true

    readonly property real contentWidth: Math.min(width, 1440) - 96
    readonly property real previewWidth: Math.min(Math.max((width - 96) * 0.38, 380), 504)

    Flickable {
        id: scroller
        objectName: "settingsScroll"
        anchors.fill: parent
        anchors.topMargin: page.titleBarHeight
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        function showStart() {
            contentY = SettingsContext.opensAtEnd ? Math.max(0, contentHeight - height) : 0
        }
        onContentHeightChanged: if (SettingsContext.opensAtEnd) showStart()
        onHeightChanged: if (SettingsContext.opensAtEnd) showStart()

        Column {
            id: column
            x: (page.width - Math.min(page.width, 1440)) / 2 + 48
            width: page.contentWidth
            spacing: 0

            Item { width: 1; height: 24 }
            Row {
                spacing: 12
                Text {
                    id: heading
                    text: qsTr("Settings")
                    color: Theme.primary
                    font.pixelSize: 48
                    font.bold: true
                }
                Text {
                    // On the heading's first baseline.
                    y: heading.baselineOffset - baselineOffset
                    text: qsTr("Lid response and app behavior")
                    color: Theme.tertiary
                    font.pixelSize: 15
                }
            }
            Item { width: 1; height: 32 }
            Row {
                id: lidRow
                objectName: "lidRow"
                spacing: 32
                readonly property real rowHeight: Math.max(response.implicitHeight, preview.implicitHeight)
                LidResponseCard {
                    id: response
                    objectName: "lidResponseCard"
                    model: page.model
                    width: page.contentWidth - 32 - page.previewWidth
                    height: lidRow.rowHeight
                }
                LidPreviewCard {
                    id: preview
                    objectName: "lidPreviewCard"
                    model: page.model
                    animated: page.animated
                    width: page.previewWidth
                    height: lidRow.rowHeight
                }
            }
            Item { width: 1; height: 34 }
            SectionTitle { text: qsTr("App") }
            Item { width: 1; height: 20 }
            Row {
                id: appRow
                spacing: 24
                readonly property real rowHeight: Math.max(login.implicitHeight, capture.implicitHeight)
                LaunchAtLoginCard {
                    id: login
                    objectName: "launchAtLoginCard"
                    model: page.model
                    width: (page.contentWidth - 24) / 2
                    height: appRow.rowHeight
                }
                ScreenRecordingCard {
                    id: capture
                    objectName: "screenRecordingCard"
                    model: page.model
                    width: (page.contentWidth - 24) / 2
                    height: appRow.rowHeight
                }
            }
            Item { width: 1; height: 20; visible: SettingsContext.showsCrashReports }
            CrashReportsCard {
                objectName: "crashReportsCard"
                visible: SettingsContext.showsCrashReports
                width: page.contentWidth
            }
            Item { width: 1; height: 20 }
            UsageStatsCard {
                objectName: "usageStatsCard"
                width: page.contentWidth
            }
            Item { width: 1; height: 20; visible: SettingsContext.showsUpdates }
            SettingsCard {
                objectName: "updatesCard"
                visible: SettingsContext.showsUpdates
                width: page.contentWidth
                padding: 28
                Item {
                    width: parent.width
                    height: Math.max(versionText.implicitHeight, updateButton.implicitHeight)
                    Text {
                        id: versionText
                        objectName: "versionText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: SettingsContext.versionText
                        color: Theme.primary
                        font.pixelSize: 17
                    }
                    SettingsButton {
                        id: updateButton
                        objectName: "checkForUpdates"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        title: qsTr("Check for Updates…")
                        onClicked: actions.checkForUpdates()
                    }
                }
            }
            Item { width: 1; height: 34 }
            SectionTitle { text: qsTr("Keyboard shortcuts") }
            Item { width: 1; height: 20 }
            ShortcutsCard {
                objectName: "shortcutsCard"
                width: page.contentWidth
            }
            Item { width: 1; height: 34 }
            SectionTitle { text: qsTr("App modes") }
            Item { width: 1; height: 20 }
            SettingsCard {
                objectName: "randomModeCard"
                width: page.contentWidth
                padding: 28
                SettingsSwitch {
                    objectName: "randomMode"
                    width: parent.width
                    title: qsTr("Random mode")
                    checked: page.model.randomMode
                    onToggled: (value) => actions.setRandomMode(value)
                    SettingsToggleLabel {
                        title: qsTr("Random mode")
                        caption: qsTr("Play a different effect each time you close the lid.")
                    }
                }
            }
            Item { width: 1; height: 24 }
            Text {
                text: qsTr("Preview uses your current desktop")
                color: Theme.tertiary
                font.pixelSize: 12
            }
            Item { width: 1; height: 18 }
        }
    }

    // Shown again: at the top, or at the end with "--ui-settings-end".
    onVisibleChanged: if (visible) scroller.showStart()
    Component.onCompleted: scroller.showStart()
}
