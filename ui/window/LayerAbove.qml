import QtQuick

// Content drawn over the preview that never takes the mouse: clicks, hovering and scrolling go
// to whatever lies beneath, even where the content has handlers of its own.
Item {
    enabled: false
}
