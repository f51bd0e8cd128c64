import QtQuick
import QtQuick.Layouts
import Quillfern.Panel

// The tray panel, or the window that stands in for it without a tray: name
// and version, how to get a tray where there is none, the state of the
// link, the code a phone scans to open the web remote, the phones trusted
// for good, the user's own shortcut tiles for phones, the card that asks
// for input permission while it is missing, and the rows that start
// Quillfern with the session, open the help and quit.
Rectangle {
    id: view

    // Publishes macName, connectedPeer (null without a phone),
    // connectedPhones (id, displayName, address, since), advertiserError
    // (empty unless discovery failed), and disconnectPhone(id).
    property QtObject listener
    // localizedString(key) and localizedString(key, value).
    property QtObject texts
    // read() and askAgain(): whether input may be injected now, and why not.
    property QtObject permission
    // openHelp(), openPermissionHelp(), quit().
    property QtObject actions
    // The application's version; the badge shows only for text.
    property var version
    // What permission.read() last said.
    property var permissionState: ({ granted: true })
    readonly property bool hasAccessibility: permissionState.granted
    // Input that is injected may still be limited, and the card says how.
    readonly property bool showsInputCard: !hasAccessibility || !!permissionState.textKey
    // https://<address>:<port>/ of the web remote; empty without a network.
    property string remoteAddress
    // The link's certificate fingerprint, upper-case hex pairs joined by ':'.
    property string certificateFingerprint
    // secret: what lets the phone that scans the code in without a prompt;
    // empty while the panel is closed.
    property QtObject pairingCode
    // phones (id, name, firstUse, lastUse) and forget(id).
    property QtObject trustedPhones
    // enabled, failed, refresh() and toggle(): whether the session starts
    // Quillfern.
    property QtObject autostart
    // The user's own shortcut tiles for phones (tiles: id, name, chord;
    // full, recording, recorded, nameLength; startRecording(),
    // cancelRecording(), recordKey(scanCode, modifiers), add(name),
    // remove(id)); null leaves them out.
    property QtObject tiles: null
    // How to get a tray icon on this desktop, while the panel is a window
    // for want of a tray; empty otherwise.
    property string trayAdvice
    // Whether the panel is on screen; the re-check runs only then.
    property bool shown: false
    property bool pulse: false
    // The whole certificate fingerprint rather than its ends.
    property bool wholeFingerprint: false

    readonly property bool hasPeer: listener !== null && listener.connectedPeer !== null
                                    && listener.connectedPeer !== undefined
    readonly property bool hasError: listener !== null && listener.advertiserError !== ""
    // Error first: a failed discovery stays visible even with a phone on.
    readonly property string status: hasError ? "error" : hasPeer ? "connected" : "waiting"

    // The first and last four bytes: enough to hold against the browser's
    // certificate warning, short enough to read at a glance.
    readonly property string shortFingerprint: certificateFingerprint.length > 24
        ? certificateFingerprint.slice(0, 11) + " \u2026 " + certificateFingerprint.slice(-11)
        : certificateFingerprint

    // The secret rides in the fragment, which a browser keeps to itself:
    // it is never part of a request line, a log or a Referer.
    readonly property string scannedAddress: remoteAddress !== "" && pairingCode.secret !== ""
        ? remoteAddress + "#pair=" + pairingCode.secret : remoteAddress

    readonly property PanelStyle style: PanelStyle {}

    // The reason's own text where the permission names one the tables
    // have, else the card's general text.
    function cardText(part, general) {
        const key = permissionState.textKey
        if (!key)
            return general
        const specific = texts.localizedString(key + part)
        return specific !== key + part ? specific : general
    }

    // Hours and minutes for today, the date for another day.
    function momentText(moment) {
        if (moment.toDateString() !== new Date().toDateString())
            return Qt.formatDate(moment, Locale.ShortFormat)
        return Qt.formatTime(moment, Qt.locale().timeFormat(Locale.ShortFormat).replace(/:ss/, ""))
    }

    width: 268
    implicitHeight: stack.implicitHeight
    height: implicitHeight
    color: style.background

    onShownChanged: {
        if (shown) {
            pulse = true
            // The user may have changed it elsewhere since.
            autostart.refresh()
        } else {
            wholeFingerprint = false
        }
    }

    Timer {
        interval: 3000
        repeat: true
        running: view.shown
        onTriggered: view.permissionState = view.permission.read()
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: view.style.separator
    }

    // A phone or a tile in one of the lists: its name, a line about it, and
    // a button that acts on it.
    component ListRow: RowLayout {
        id: phoneRow

        // A phone's or the user's own choice: shown as text, never markup.
        property string name
        property string detail
        property string action
        property string actionName

        signal actionClicked()

        Layout.fillWidth: true
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "phoneName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: phoneRow.name
                font.pointSize: view.style.points(11)
                font.weight: Font.Medium
                color: view.style.primary
            }
            Text {
                objectName: "phoneDetail"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: phoneRow.detail
                font.pointSize: view.style.points(10)
                color: view.style.secondary
            }
        }
        Rectangle {
            objectName: phoneRow.actionName
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: actionLabel.implicitWidth + 14
            implicitHeight: actionLabel.implicitHeight + 8
            radius: 5
            color: actionArea.containsMouse ? view.style.primaryAt(0.10) : view.style.primaryAt(0.05)
            border.width: 1
            border.color: view.style.separator
            Accessible.role: Accessible.Button
            Accessible.name: phoneRow.action
            Text {
                id: actionLabel
                anchors.centerIn: parent
                text: phoneRow.action
                font.pointSize: view.style.points(10)
                font.weight: Font.Medium
                color: view.style.red
            }
            MouseArea {
                id: actionArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: phoneRow.actionClicked()
            }
        }
    }

    // A small button of the tiles' part of the panel.
    component TileButton: Rectangle {
        id: tileButton

        property string label
        property bool lit: false

        signal clicked()

        implicitWidth: buttonLabel.implicitWidth + 14
        implicitHeight: buttonLabel.implicitHeight + 10
        radius: 5
        opacity: enabled ? 1.0 : 0.45
        color: lit ? view.style.primaryAt(0.16)
                   : buttonArea.containsMouse ? view.style.primaryAt(0.10) : view.style.primaryAt(0.05)
        border.width: 1
        border.color: view.style.separator
        Accessible.role: Accessible.Button
        Accessible.name: label
        Text {
            id: buttonLabel
            anchors.centerIn: parent
            text: tileButton.label
            textFormat: Text.PlainText
            font.pointSize: view.style.points(10)
            font.weight: Font.Medium
            color: view.style.primary
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tileButton.clicked()
        }
    }

    ColumnLayout {
        id: stack
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8

            Glyph {
                objectName: "headerSymbol"
                name: "dot.radiowaves.left.and.right"
                size: 12
                weight: Font.DemiBold
                color: view.hasPeer ? view.style.green : view.style.secondary
            }
            Text {
                text: "Quillfern"
                font.pointSize: view.style.points(13)
                font.weight: Font.DemiBold
                color: view.style.primary
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "versionBadge"
                visible: typeof view.version === "string" && view.version !== ""
                implicitWidth: versionText.implicitWidth + 10
                implicitHeight: versionText.implicitHeight + 4
                radius: 4
                color: view.style.quaternary
                Text {
                    id: versionText
                    anchors.centerIn: parent
                    text: typeof view.version === "string" ? view.version : ""
                    font.pointSize: view.style.points(10)
                    font.weight: Font.Medium
                    color: view.style.tertiary
                }
            }
        }

        Separator {}

        Text {
            objectName: "trayAdvice"
            visible: view.trayAdvice !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            wrapMode: Text.Wrap
            text: view.trayAdvice
            font.pointSize: view.style.points(10)
            color: view.style.secondary
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Layout.alignment: Qt.AlignVCenter

                Rectangle {
                    id: ring
                    objectName: "pulseRing"
                    visible: view.status === "waiting"
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 3
                    border.color: Qt.rgba(view.style.orange.r, view.style.orange.g, view.style.orange.b, 0.3)
                    scale: 1.0
                    opacity: 0.7

                    // Grows to 1.8 times its size while it fades, then starts
                    // again small, for as long as the panel has been shown.
                    ParallelAnimation {
                        running: view.pulse && ring.visible
                        loops: Animation.Infinite
                        NumberAnimation {
                            target: ring; property: "scale"; from: 1.0; to: 1.8; duration: 1600
                            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
                        }
                        NumberAnimation {
                            target: ring; property: "opacity"; from: 0.7; to: 0.0; duration: 1600
                            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
                        }
                    }
                }
                Rectangle {
                    objectName: "statusDot"
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: view.status === "error" ? view.style.red
                         : view.status === "connected" ? view.style.green : view.style.orange
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "statusTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.status === "error" ? view.texts.localizedString("status.error")
                        : view.status === "connected" ? view.texts.localizedString("status.connected")
                        : view.texts.localizedString("status.waiting")
                    font.pointSize: view.style.points(12)
                    font.weight: Font.Medium
                    color: view.style.primary
                }
                // With phones on, the list below names them all.
                Text {
                    objectName: "statusDetail"
                    visible: view.status !== "connected"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    // Phone names are the phone's choice: never markup.
                    textFormat: Text.PlainText
                    text: view.status === "error" ? view.listener.advertiserError
                        : view.status === "connected" ? view.listener.connectedPeer.displayName
                        : view.texts.localizedString("status.visible", view.listener.macName)
                    font.pointSize: view.style.points(10.5)
                    color: view.style.secondary
                }
            }
        }

        // Each phone that controls this computer now, with a way to cut it
        // off: the user sees everyone who is in, not only the latest.
        ColumnLayout {
            objectName: "phoneList"
            visible: view.listener.connectedPhones.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 8
            spacing: 6

            Repeater {
                model: view.listener.connectedPhones

                ListRow {
                    objectName: "phoneRow"
                    required property var modelData
                    name: modelData.displayName
                    detail: modelData.address + " \u00b7 "
                            + view.texts.localizedString("phones.since", view.momentText(modelData.since))
                    action: view.texts.localizedString("phones.disconnect")
                    actionName: "disconnectButton"
                    onActionClicked: view.listener.disconnectPhone(modelData.id)
                }
            }
        }

        Separator {}

        ColumnLayout {
            objectName: "remoteCard"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 4

            Text {
                objectName: "remoteTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.remoteAddress !== "" ? view.texts.localizedString("remote.scan")
                                                : view.texts.localizedString("remote.offline")
                font.pointSize: view.style.points(11)
                font.weight: Font.Medium
                color: view.remoteAddress !== "" ? view.style.primary : view.style.secondary
            }

            // White in either theme: cameras read dark modules on light.
            Rectangle {
                visible: view.remoteAddress !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                implicitWidth: remoteCode.width + 8
                implicitHeight: remoteCode.height + 8
                radius: 8
                color: "white"

                QrCode {
                    id: remoteCode
                    objectName: "remoteCode"
                    anchors.centerIn: parent
                    text: view.scannedAddress
                    // Four pixels a module, three while phones are listed so
                    // that the panel still fits a small screen.
                    preferredSize: view.hasPeer ? 136 : 180
                    width: implicitWidth
                    height: implicitHeight
                }
            }

            Text {
                objectName: "remoteAddress"
                visible: view.remoteAddress !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: view.remoteAddress
                font.pointSize: view.style.points(12)
                font.weight: Font.DemiBold
                color: view.style.primary
            }

            // The ends are enough for a glance; comparing every byte with
            // the browser's certificate details needs them all, a click away.
            Text {
                objectName: "remoteFingerprint"
                visible: view.remoteAddress !== "" && view.certificateFingerprint !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                text: view.texts.localizedString("remote.certificate",
                          view.wholeFingerprint ? view.certificateFingerprint : view.shortFingerprint)
                font.pointSize: view.style.points(10)
                font.family: "monospace"
                font.underline: fingerprintArea.containsMouse
                color: fingerprintArea.containsMouse ? view.style.link : view.style.secondary
                Accessible.role: Accessible.Button
                Accessible.name: view.wholeFingerprint ? view.texts.localizedString("remote.fingerprint.less")
                                                       : view.texts.localizedString("remote.fingerprint.more")
                MouseArea {
                    id: fingerprintArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.wholeFingerprint = !view.wholeFingerprint
                }
            }
        }

        // Phones let in for good, most recently used first; forgetting one
        // also ends its link if it is connected.
        Separator { visible: trustedList.visible }

        ColumnLayout {
            id: trustedList
            objectName: "trustedList"
            visible: view.trustedPhones.phones.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 6

            Text {
                objectName: "trustedTitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: view.texts.localizedString("trusted.title")
                font.pointSize: view.style.points(10)
                font.weight: Font.DemiBold
                color: view.style.secondary
            }

            Repeater {
                model: view.trustedPhones.phones

                ListRow {
                    objectName: "trustedRow"
                    required property var modelData
                    name: modelData.name
                    detail: view.texts.localizedString("trusted.used", view.momentText(modelData.lastUse))
                    action: view.texts.localizedString("trusted.forget")
                    actionName: "forgetButton"
                    onActionClicked: view.trustedPhones.forget(modelData.id)
                }
            }
        }

        // The user's own tiles, which every phone's Shortcuts tab shows: a
        // name and a chord recorded by pressing it here, never on a phone.
        Separator { visible: tileList.visible }

        ColumnLayout {
            id: tileList
            objectName: "tileList"
            visible: view.tiles !== null
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 6

            Text {
                objectName: "tilesTitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: view.texts.localizedString("tiles.title")
                font.pointSize: view.style.points(10)
                font.weight: Font.DemiBold
                color: view.style.secondary
            }

            Repeater {
                model: view.tiles ? view.tiles.tiles : []

                ListRow {
                    objectName: "tileRow"
                    required property var modelData
                    name: modelData.name
                    detail: modelData.chord
                    action: view.texts.localizedString("tiles.remove")
                    actionName: "removeTileButton"
                    onActionClicked: view.tiles.remove(modelData.id)
                }
            }

            Text {
                objectName: "tilesFull"
                visible: view.tiles !== null && view.tiles.full
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: view.texts.localizedString("tiles.full")
                font.pointSize: view.style.points(10)
                color: view.style.secondary
            }

            RowLayout {
                visible: view.tiles !== null && !view.tiles.full
                Layout.fillWidth: true
                spacing: 6

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tileName.implicitHeight + 10
                    radius: 5
                    color: view.style.primaryAt(0.04)
                    border.width: 1
                    border.color: tileName.activeFocus ? view.style.link : view.style.separator

                    TextInput {
                        id: tileName
                        objectName: "tileName"
                        anchors.fill: parent
                        anchors.margins: 5
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        maximumLength: view.tiles ? view.tiles.nameLength : 0
                        font.pointSize: view.style.points(11)
                        color: view.style.primary
                        Accessible.name: view.texts.localizedString("tiles.name")
                        onAccepted: addTile.act()

                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: tileName.text === "" && !tileName.activeFocus
                            text: view.texts.localizedString("tiles.name")
                            font: tileName.font
                            color: view.style.secondary
                        }
                    }
                }

                TileButton {
                    objectName: "recordButton"
                    label: view.tiles === null ? ""
                        : view.tiles.recording ? view.texts.localizedString("tiles.recording")
                        : view.tiles.recorded !== "" ? view.tiles.recorded
                        : view.texts.localizedString("tiles.record")
                    lit: view.tiles !== null && view.tiles.recording
                    onClicked: {
                        if (view.tiles.recording) {
                            view.tiles.cancelRecording()
                        } else {
                            view.tiles.startRecording()
                            chordRecorder.forceActiveFocus()
                        }
                    }
                }

                TileButton {
                    id: addTile
                    objectName: "addTileButton"
                    label: view.texts.localizedString("tiles.add")
                    enabled: view.tiles !== null && view.tiles.recorded !== "" && tileName.text.trim() !== ""
                    onClicked: act()

                    function act() {
                        if (enabled && view.tiles.add(tileName.text))
                            tileName.text = ""
                    }
                }
            }

            // Takes the keys while a chord is recorded, as keys and not as
            // text: Escape alone stops recording, and nothing typed reaches
            // the name.
            Item {
                id: chordRecorder
                objectName: "chordRecorder"
                Keys.onPressed: (event) => {
                    event.accepted = view.tiles.recordKey(event.nativeScanCode, event.modifiers)
                }
                Connections {
                    target: view.tiles
                    function onRecordingChanged() {
                        if (!view.tiles.recording && chordRecorder.activeFocus)
                            tileName.forceActiveFocus()
                    }
                }
            }
        }

        Separator { visible: view.showsInputCard }

        RowLayout {
            objectName: "accessibilityCard"
            visible: view.showsInputCard
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 10

            Glyph {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                name: "lock.shield"
                size: 14
                weight: Font.Light
                color: view.style.orange
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Text {
                    objectName: "accessibilityTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.cardText(".title", view.texts.localizedString("accessibility.title"))
                    font.pointSize: view.style.points(11)
                    font.weight: Font.Medium
                    color: view.style.primary
                }
                Text {
                    objectName: "accessibilityBody"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.cardText(".body", view.texts.localizedString("accessibility.body"))
                    font.pointSize: view.style.points(10)
                    color: view.style.secondary
                }
                Text {
                    objectName: "accessibilityAction"
                    // A limitation is the desktop's; nothing here lifts it.
                    visible: !view.hasAccessibility
                    Layout.topMargin: 1
                    // Where the desktop's own dialog can come again, asking
                    // is all it takes; elsewhere the help says what to set up.
                    text: view.permissionState.canAskAgain ? view.texts.localizedString("input.action.ask")
                                                           : view.texts.localizedString("accessibility.action")
                    font.pointSize: view.style.points(10)
                    font.weight: Font.Medium
                    font.underline: actionArea.containsMouse
                    color: view.style.link
                    MouseArea {
                        id: actionArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (view.permissionState.canAskAgain) {
                                view.permission.askAgain()
                                // The card shows at once that the desktop asks.
                                view.permissionState = view.permission.read()
                            } else {
                                view.actions.openPermissionHelp()
                            }
                        }
                    }
                }
            }
        }

        Separator {}

        MenuRow {
            objectName: "autostartRow"
            Layout.fillWidth: true
            style: view.style
            icon: "sunrise"
            label: view.texts.localizedString("autostart.title")
            checkable: true
            checked: view.autostart.enabled
            problem: view.autostart.failed ? view.texts.localizedString("autostart.failed") : ""
            onActivated: view.autostart.toggle()
        }

        Separator {}

        MenuRow {
            objectName: "helpRow"
            Layout.fillWidth: true
            style: view.style
            icon: "questionmark.circle"
            label: view.texts.localizedString("menu.help")
            trailing: "arrow.up.right"
            onActivated: view.actions.openHelp()
        }

        Separator {}

        MenuRow {
            objectName: "quitRow"
            Layout.fillWidth: true
            style: view.style
            icon: "power"
            label: view.texts.localizedString("menu.quit")
            onActivated: view.actions.quit()
        }
    }
}
