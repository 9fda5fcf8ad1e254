import QtQuick
import QtQuick.Controls
import Snoozle.Window 1.0

// The effects page: the hero stage playing the preview over the desktop picture, the gallery
// and the footer, in one vertical scroll under the title-bar scrim.
Item {
    id: page

    property real titleBarHeight: 64
    // In whole points, so the cards below lie on whole pixels.
    readonly property real heroHeight: Math.round(GalleryGeometry.heroHeight(width, height))
    readonly property real scrollOffset: scroller.contentY

    // Scrolls as little as needed to show `item` below the title bar, easing in and out over 0.2 s.
    function scrollIntoView(item) {
        const top = item.mapToItem(scroller.contentItem, 0, 0).y - page.titleBarHeight
        const bottom = top + page.titleBarHeight + item.height - scroller.height
        let target = scroller.contentY
        if (top < target) target = top
        else if (bottom > target) target = bottom
        target = Math.max(0, Math.min(target, scroller.contentHeight - scroller.height))
        if (target === scroller.contentY) return
        scrolling.to = target
        scrolling.restart()
    }

    Flickable {
        id: scroller
        objectName: "effectsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        NumberAnimation {
            id: scrolling
            target: scroller
            property: "contentY"
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Theme.easeInOut
        }

        Column {
            id: column
            width: page.width
            topPadding: page.titleBarHeight

            HeroStage {
                id: hero
                objectName: "heroStage"
                width: page.width
                height: page.heroHeight
                viewport: scroller
            }

            GallerySection {
                objectName: "gallery"
                x: 56
                width: page.width - 112
                page: page
            }

            PageFooter {
                objectName: "pageFooter"
                x: 56
                width: page.width - 112
                text: qsTr("Super+Alt+L turns the effect on or off")
                showsShortcut: false
            }
        }
    }

    // The title-bar scrim, with a rule that fades in as the page scrolls.
    Column {
        objectName: "titleBarScrim"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        enabled: false

        Rectangle {
            width: parent.width
            height: page.titleBarHeight - 1
            color: Theme.background
        }
        Rectangle {
            objectName: "titleBarRule"
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
            opacity: GalleryGeometry.ruleOpacity(page.scrollOffset)
        }
    }
}
