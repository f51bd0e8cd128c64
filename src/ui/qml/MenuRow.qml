import QtQuick
import QtQuick.Layouts

// A full-width line of the panel that acts like a menu item: symbol, label,
// an optional trailing symbol or check box, lit faintly while the pointer is
// over it.
Item {
    id: row

    property string icon
    property string label
    // Empty draws nothing at the end of the row.
    property string trailing
    // A checkable row ends in a check box instead of a symbol.
    property bool checkable: false
    property bool checked: false
    // Shown in red under the label when not empty.
    property string problem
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
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowLabel"
                Layout.fillWidth: true
                text: row.label
                wrapMode: Text.Wrap
                font.pointSize: row.style.points(12)
                color: row.style.primary
            }
            Text {
                objectName: "rowProblem"
                visible: row.problem !== ""
                Layout.fillWidth: true
                text: row.problem
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pointSize: row.style.points(10)
                color: row.style.red
            }
        }
        Rectangle {
            objectName: "checkBox"
            visible: row.checkable
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 14
            implicitHeight: 14
            radius: 4
            color: row.checked ? row.style.link : "transparent"
            border.width: row.checked ? 0 : 1
            border.color: row.style.tertiary
            Glyph {
                anchors.centerIn: parent
                visible: row.checked
                name: "checkmark"
                size: 9
                weight: Font.DemiBold
                color: row.style.onLink
            }
        }
        Glyph {
            objectName: "trailingSymbol"
            visible: row.trailing !== "" && !row.checkable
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

    Accessible.role: row.checkable ? Accessible.CheckBox : Accessible.MenuItem
    Accessible.name: row.label
    Accessible.checkable: row.checkable
    Accessible.checked: row.checked
}
