#include "platform/linux/portal/ClipboardPaste.h"

#include <QLoggingCategory>

#include <array>

namespace quillfern::platform::portal {

namespace {

Q_LOGGING_CATEGORY(pasteLog, "quillfern.portal.paste")

// Text goes under every name that Wayland and X programs ask for it by.
constexpr std::array<const char *, 5> textTypes{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                                                "TEXT"};

SharedSelection::Contents textContents(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    SharedSelection::Contents contents;
    for (const char *type : textTypes) {
        contents.append({QString::fromLatin1(type), utf8});
    }
    return contents;
}

} // namespace

ClipboardPaste::ClipboardPaste(QDBusConnection bus, const RemoteDesktopSession &session,
                               const PortalClipboard &clipboard, std::chrono::milliseconds pasteTimeout)
    : m_session(session)
    , m_clipboard(clipboard)
    , m_selection(std::move(bus), session)
{
    m_pasteTimer.setSingleShot(true);
    m_pasteTimer.setInterval(pasteTimeout);
    connect(&m_pasteTimer, &QTimer::timeout, this, [this, pasteTimeout] {
        qCInfo(pasteLog, "no program took the pasted text within %lld ms",
               static_cast<long long>(pasteTimeout.count()));
        giveBack();
    });
    m_handOverTimer.setSingleShot(true);
    m_handOverTimer.setInterval(handOverTime);
    connect(&m_handOverTimer, &QTimer::timeout, this, &ClipboardPaste::giveBack);
    connect(&m_selection, &SharedSelection::handedOver, this, [this] {
        if (m_stage == Stage::waitingForPaste) {
            m_pasteTimer.stop();
            m_stage = Stage::handingOver;
            m_handOverTimer.start();
        }
    });
    // The session's clipboard, and what it held, go with the session.
    m_sessionEnds = connect(&m_session, &RemoteDesktopSession::stateChanged, this, [this] {
        if (m_session.state() != RemoteDesktopSession::State::started) {
            reset();
        }
    });
}

ClipboardPaste::~ClipboardPaste()
{
    disconnect(m_sessionEnds);
    disconnect(m_quiet);
}

void ClipboardPaste::paste(QString text, std::function<void()> postChord)
{
    if (isBusy() || !isAvailable()) {
        return;
    }
    ++m_attempt;
    m_text = std::move(text);
    m_postChord = std::move(postChord);
    m_abandoned = false;
    m_stage = Stage::waitingForQuiet;
    if (m_session.callsAwaitingReply() == 0) {
        saveTheUsersClipboard();
        return;
    }
    m_quiet = connect(&m_session, &RemoteDesktopSession::callsAnswered, this, [this] {
        disconnect(m_quiet);
        if (m_stage == Stage::waitingForQuiet) {
            saveTheUsersClipboard();
        }
    });
}

void ClipboardPaste::abandon()
{
    m_postChord = nullptr;
    switch (m_stage) {
    case Stage::idle:
    case Stage::givingBack:
        return;
    case Stage::waitingForQuiet:
    case Stage::saving:
        // The clipboard was not touched yet.
        disconnect(m_quiet);
        ++m_attempt;
        m_stage = Stage::idle;
        return;
    case Stage::offeringText:
        m_abandoned = true;
        return;
    case Stage::waitingForPaste:
    case Stage::handingOver:
        m_pasteTimer.stop();
        m_handOverTimer.stop();
        giveBack();
        return;
    }
}

bool ClipboardPaste::holdsTheUsersClipboard() const
{
    return !m_givenBackIn.isEmpty() && m_givenBackIn == m_session.sessionPath()
           && m_givenBackAt == m_clipboard.ownerChanges();
}

void ClipboardPaste::saveTheUsersClipboard()
{
    m_stage = Stage::saving;
    if (holdsTheUsersClipboard()) {
        offerText();
        return;
    }
    m_saved.clear();
    m_givenBackIn.clear();
    readNext(m_clipboard.heldTypes(), 0);
}

void ClipboardPaste::readNext(QStringList types, qsizetype index)
{
    if (index == types.size()) {
        if (!types.isEmpty() && m_saved.isEmpty()) {
            qCWarning(pasteLog, "the user's clipboard could not be read, so text the keyboard layout lacks is "
                                "not pasted over it");
            end();
            return;
        }
        offerText();
        return;
    }
    const QString type = types.at(index);
    m_selection.read(type, [this, types = std::move(types), index, type, attempt = m_attempt](auto data) {
        if (attempt != m_attempt) {
            return;
        }
        // A type that cannot be read is one the owner names but does not
        // serve, as X programs name TARGETS; the rest is kept.
        if (data) {
            m_saved.append({type, std::move(*data)});
        }
        readNext(types, index + 1);
    });
}

void ClipboardPaste::offerText()
{
    m_stage = Stage::offeringText;
    m_selection.offer(textContents(m_text), [this, attempt = m_attempt](bool taken) {
        if (attempt != m_attempt) {
            return;
        }
        if (!taken) {
            end();
            return;
        }
        if (m_abandoned) {
            giveBack();
            return;
        }
        m_stage = Stage::waitingForPaste;
        if (m_postChord) {
            std::exchange(m_postChord, nullptr)();
        }
        m_pasteTimer.start();
    });
}

void ClipboardPaste::giveBack()
{
    qCDebug(pasteLog, "giving the user's clipboard back");
    m_stage = Stage::givingBack;
    m_selection.offer(m_saved, [this, attempt = m_attempt](bool taken) {
        if (attempt != m_attempt) {
            return;
        }
        if (taken) {
            m_givenBackIn = m_session.sessionPath();
            m_givenBackAt = m_clipboard.ownerChanges();
        } else {
            qCWarning(pasteLog, "the user's clipboard could not be given back after a paste");
        }
        end();
    });
}

void ClipboardPaste::end()
{
    m_stage = Stage::idle;
    m_text.clear();
    emit finished();
}

void ClipboardPaste::reset()
{
    ++m_attempt;
    disconnect(m_quiet);
    m_pasteTimer.stop();
    m_handOverTimer.stop();
    m_selection.forget();
    m_saved.clear();
    m_givenBackIn.clear();
    m_postChord = nullptr;
    m_stage = Stage::idle;
}

} // namespace quillfern::platform::portal
