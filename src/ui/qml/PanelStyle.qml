import QtQuick

// The panel's colours and type sizes. Text colours are levels of the
// desktop's own foreground, so light and dark themes both read well.
QtObject {
    id: style

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }

    readonly property color background: palette.window
    readonly property color primary: palette.windowText
    readonly property color secondary: primaryAt(0.55)
    readonly property color tertiary: primaryAt(0.32)
    readonly property color quaternary: primaryAt(0.12)
    readonly property color separator: primaryAt(0.12)
    readonly property color link: palette.highlight
    // Marks drawn on the highlight colour, as in a checked box.
    readonly property color onLink: palette.highlightedText

    readonly property color green: "#34c759"
    readonly property color orange: "#ff9500"
    readonly property color red: "#ff3b30"

    function primaryAt(opacity) {
        return Qt.rgba(primary.r, primary.g, primary.b, primary.a * opacity)
    }

    // Sizes are given in logical pixels; fonts take points, which follow the
    // desktop's text scale.
    function points(pixels) {
        return pixels * 0.75
    }
}
