import QtQuick
import QtQuick.Shapes

// Stand-ins for the desktop symbols the panel names, drawn as strokes on a
// 24-unit grid so that size and weight behave like a symbol font's.
Item {
    id: glyph

    property string name
    property real size: 12
    property int weight: Font.Normal
    property color color: "black"

    readonly property var shapes: ({
        "dot.radiowaves.left.and.right": {
            width: 36,
            stroke: "M 23 7 A 7 7 0 0 1 23 17 M 27 3.5 A 12 12 0 0 1 27 20.5 "
                  + "M 13 7 A 7 7 0 0 0 13 17 M 9 3.5 A 12 12 0 0 0 9 20.5",
            fill: "M 15.5 12 A 2.5 2.5 0 1 1 20.5 12 A 2.5 2.5 0 1 1 15.5 12 Z"
        },
        "questionmark.circle": {
            width: 24,
            stroke: "M 2 12 A 10 10 0 1 1 22 12 A 10 10 0 1 1 2 12 Z "
                  + "M 9.2 9.4 A 2.9 2.9 0 1 1 13.6 11.9 Q 12 12.8 12 14.4",
            fill: "M 10.9 17.6 A 1.1 1.1 0 1 1 13.1 17.6 A 1.1 1.1 0 1 1 10.9 17.6 Z"
        },
        "arrow.up.right": {
            width: 24,
            stroke: "M 6 18 L 18 6 M 8 6 L 18 6 L 18 16",
            fill: ""
        },
        "power": {
            width: 24,
            stroke: "M 12 2.5 L 12 11.5 M 7 5.6 A 8.5 8.5 0 1 0 17 5.6",
            fill: ""
        },
        "checkmark": {
            width: 24,
            stroke: "M 4.5 12.5 L 9.5 17.5 L 19.5 6.5",
            fill: ""
        },
        "sunrise": {
            width: 24,
            stroke: "M 2 19 L 22 19 M 6 19 A 6 6 0 0 1 18 19 M 12 2.5 L 12 9 M 9 5.5 L 12 2.5 L 15 5.5 "
                  + "M 3.5 13 L 5.5 14 M 20.5 13 L 18.5 14",
            fill: ""
        },
        "lock.shield": {
            width: 24,
            stroke: "M 12 2.2 L 20 5.3 L 20 11.5 Q 20 18.2 12 21.8 Q 4 18.2 4 11.5 L 4 5.3 Z "
                  + "M 10.2 11 L 10.2 9.6 A 1.8 1.8 0 0 1 13.8 9.6 L 13.8 11",
            fill: "M 9 11 L 15 11 L 15 16 L 9 16 Z"
        }
    })
    readonly property var shape: shapes[name]
    // A symbol of point size N stands about N high.
    readonly property real unit: size * 1.1 / 24

    implicitWidth: shape.width * unit
    implicitHeight: 24 * unit

    Shape {
        anchors.fill: parent
        antialiasing: true
        transform: Scale { xScale: glyph.unit; yScale: glyph.unit }

        ShapePath {
            strokeColor: glyph.color
            strokeWidth: glyph.weight >= Font.DemiBold ? 2.4 : glyph.weight >= Font.Medium ? 2.1
                       : glyph.weight <= Font.Light ? 1.4 : 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.shape.stroke }
        }
        ShapePath {
            strokeColor: "transparent"
            fillColor: glyph.color
            PathSvg { path: glyph.shape.fill }
        }
    }
}
