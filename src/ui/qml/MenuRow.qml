import QtQuick
import QtQuick.Layouts

// A full-width line of the panel that acts like a menu item: symbol, label,
// an optional trailing symbol, lit faintly while the pointer is over it.
Item {
    id: row

    property string icon
    property string label
    // Empty draws nothing at the end of the row.
    property string trailing
    property alias hovered: area.containsMouse
    property PanelStyle style

    signal activated()

    implicitWidth: parent ? parent.width : content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        color: row.hovered ? row.style.primaryAt(0.06) : "transparent"
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 9

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: leading.implicitHeight
            Glyph {
                id: leading
                anchors.centerIn: parent
                name: row.icon
                size: 12
                color: row.style.secondary
            }
        }
        Text {
            objectName: "rowLabel"
            Layout.fillWidth: true
            text: row.label
            wrapMode: Text.Wrap
            font.pointSize: row.style.points(12)
            color: row.style.primary
        }
        Glyph {
            objectName: "trailingSymbol"
            visible: row.trailing !== ""
            name: row.trailing !== "" ? row.trailing : "arrow.up.right"
            size: 9
            weight: Font.DemiBold
            color: row.style.tertiary
        }
    }

    // The whole padded line is the target, its empty middle included.
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.activated()
    }
}
