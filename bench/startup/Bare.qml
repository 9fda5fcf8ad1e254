import QtQuick

Rectangle {
    color: "#202428"
    Text {
        anchors.centerIn: parent
        text: "Bare"
        color: "white"
    }
}
