import QtQuick

// One of the window's symbols, tinted with `color`.
Image {
    property string name: ""
    property color color: "white"
    property real size: 16

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(color).substring(1) : ""
    fillMode: Image.PreserveAspectFit
    asynchronous: false
    smooth: true
    Accessible.ignored: true
}
