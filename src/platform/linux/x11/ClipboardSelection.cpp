#include "platform/linux/x11/ClipboardSelection.h"

#include "platform/linux/clipboard/PlainTextFormat.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <csignal>

#include <poll.h>
#include <pthread.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace quillfern::platform::x11 {

namespace {

Q_LOGGING_CATEGORY(selectionLog, "quillfern.x11.clipboard")

// XCB hands out its replies and events in memory of malloc's.
struct FreeWithFree {
    void operator()(void *memory) const { std::free(memory); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeWithFree>;

// Far more than any owner offers; a list longer than this would come in
// pieces (INCR), which no owner needs for its targets.
constexpr std::uint32_t maxTargetWords = 4096;

// XCB writes with writev, so a server that went away in the middle of a
// question would raise SIGPIPE, which ends the process. It is held back
// while the watcher asks, and the one it raised is taken away, so that the
// connection fails instead.
class HeldSigpipe {
public:
    HeldSigpipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~HeldSigpipe()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_alreadyPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{};
            sigtimedwait(&m_pipe, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

    HeldSigpipe(const HeldSigpipe &) = delete;
    HeldSigpipe &operator=(const HeldSigpipe &) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_alreadyPending = false;
};

xcb_intern_atom_cookie_t askForAtom(xcb_connection_t *connection, const QByteArray &name)
{
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData());
}

std::uint32_t atomOf(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

// Xwayland 23.1 and later say so with an extension of their own; every
// Xwayland names its input devices after itself ("xwayland-pointer:13"),
// which is how xinput has long told it apart.
bool serverIsXwayland(xcb_connection_t *connection)
{
    static constexpr char xwaylandExtension[] = "XWAYLAND";
    static constexpr char inputExtension[] = "XInputExtension";
    const xcb_query_extension_cookie_t xwaylandCookie =
        xcb_query_extension(connection, sizeof xwaylandExtension - 1, xwaylandExtension);
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(connection, &xcb_input_id);
    const bool hasInput = input != nullptr && input->present != 0;
    xcb_input_get_extension_version_cookie_t versionCookie{};
    xcb_input_list_input_devices_cookie_t devicesCookie{};
    if (hasInput) {
        // The server answers a client that named no version as the oldest.
        versionCookie = xcb_input_get_extension_version(connection, sizeof inputExtension - 1, inputExtension);
        devicesCookie = xcb_input_list_input_devices(connection);
    }

    const Owned<xcb_query_extension_reply_t> xwayland(xcb_query_extension_reply(connection, xwaylandCookie, nullptr));
    bool isXwayland = xwayland && xwayland->present != 0;
    if (!hasInput) {
        return isXwayland;
    }
    std::free(xcb_input_get_extension_version_reply(connection, versionCookie, nullptr));
    const Owned<xcb_input_list_input_devices_reply_t> devices(
        xcb_input_list_input_devices_reply(connection, devicesCookie, nullptr));
    if (devices) {
        for (xcb_str_iterator_t name = xcb_input_list_input_devices_names_iterator(devices.get()); name.rem > 0;
             xcb_str_next(&name)) {
            const QByteArray deviceName(xcb_str_name(name.data), xcb_str_name_length(name.data));
            isXwayland = isXwayland || deviceName.startsWith("xwayland-");
        }
    }
    return isXwayland;
}

} // namespace

// One question for the owner's TARGETS.
struct ClipboardSelection::TargetsRequest {
    std::uint32_t property = XCB_ATOM_NONE;
    std::uint32_t time = XCB_CURRENT_TIME;
    bool answered = false;
    // Where the owner put its targets; none when it refused.
    std::uint32_t answer = XCB_ATOM_NONE;
};

ClipboardSelection::ClipboardSelection(const QByteArray &displayName, std::chrono::milliseconds answerTimeout)
    : m_answerTimeout(answerTimeout)
{
    if (displayName.isEmpty()) {
        m_failureReason = QStringLiteral("DISPLAY is not set");
        return;
    }
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0) {
        m_failureReason =
            QStringLiteral("cannot open the X display \u201c%1\u201d").arg(QString::fromLocal8Bit(displayName));
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0) {
        m_failureReason = QStringLiteral("the X server does not offer the XFIXES extension");
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_xfixesFirstEvent = xfixes->first_event;

    // XFixes serves only a client that told it which version it speaks;
    // selection tracking is in its first.
    const xcb_xfixes_query_version_cookie_t versionCookie = xcb_xfixes_query_version(m_connection, 1, 0);
    const xcb_intern_atom_cookie_t clipboardCookie = askForAtom(m_connection, "CLIPBOARD");
    const xcb_intern_atom_cookie_t targetsCookie = askForAtom(m_connection, "TARGETS");
    const xcb_intern_atom_cookie_t incrCookie = askForAtom(m_connection, "INCR");
    std::array<xcb_intern_atom_cookie_t, std::tuple_size_v<decltype(m_answerProperties)>> propertyCookies{};
    for (std::size_t i = 0; i < propertyCookies.size(); ++i) {
        propertyCookies[i] = askForAtom(m_connection, "_QUILLFERN_TARGETS_" + QByteArray::number(i));
    }
    const Owned<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(m_connection, versionCookie, nullptr));
    m_clipboardAtom = atomOf(m_connection, clipboardCookie);
    m_targetsAtom = atomOf(m_connection, targetsCookie);
    m_incrAtom = atomOf(m_connection, incrCookie);
    for (std::size_t i = 0; i < propertyCookies.size(); ++i) {
        m_answerProperties[i] = atomOf(m_connection, propertyCookies[i]);
    }
    if (!version) {
        m_failureReason = QStringLiteral("the X server's XFIXES extension did not answer");
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }

    // A window of the watcher's own, never shown, to be told of the
    // selection's owners and to receive their answers.
    const xcb_screen_iterator_t screens = [&] {
        xcb_screen_iterator_t iterator = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && iterator.rem > 0; ++i) {
            xcb_screen_next(&iterator);
        }
        return iterator;
    }();
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(m_connection, 0, m_window, screens.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_xfixes_select_selection_input(m_connection, m_window, m_clipboardAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // Its answers come after the requests above were carried out, so every
    // change from here on is seen.
    m_isXwayland = serverIsXwayland(m_connection);
    if (xcb_connection_has_error(m_connection) != 0) {
        m_failureReason = QStringLiteral("the X display \u201c%1\u201d closed the connection")
                              .arg(QString::fromLocal8Bit(displayName));
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }

    m_readable = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(), [this] { readEvents(); });
    readEvents();
}

ClipboardSelection::~ClipboardSelection()
{
    m_readable.reset();
    if (m_connection != nullptr) {
        // The server destroys the window with the connection.
        xcb_disconnect(m_connection);
    }
}

bool ClipboardSelection::isWatching() const
{
    return m_connection != nullptr && xcb_connection_has_error(m_connection) == 0;
}

std::int64_t ClipboardSelection::changeCount()
{
    readEvents();
    return m_changes;
}

bool ClipboardSelection::hasText()
{
    const HeldSigpipe heldSigpipe;
    readEvents();
    if (!isWatching()) {
        return false;
    }
    // The question bears the time of the claim seen last, which the answer
    // repeats: a refusal (or the server's answer for a selection that nobody
    // owns) names no property, and only its time tells it from a refusal of
    // an earlier question.
    TargetsRequest request;
    request.property = m_answerProperties[m_nextAnswerProperty];
    m_nextAnswerProperty = (m_nextAnswerProperty + 1) % m_answerProperties.size();
    request.time = m_ownedSince;
    xcb_convert_selection(m_connection, m_window, m_clipboardAtom, m_targetsAtom, request.property, request.time);
    xcb_flush(m_connection);
    if (!waitForAnswer(request)) {
        if (isWatching()) {
            qCInfo(selectionLog, "the clipboard's owner did not name what it holds within %lld ms",
                   static_cast<long long>(m_answerTimeout.count()));
        }
        return false;
    }
    if (request.answer == XCB_ATOM_NONE) {
        return false;
    }
    const bool text = targetsHoldText(request.answer);
    // Events that came in with the replies.
    readEvents();
    return text;
}

void ClipboardSelection::readEvents()
{
    if (!isWatching()) {
        return;
    }
    while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        // The top bit marks an event that a client sent, as an owner sends
        // its answer.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == 0) {
            const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event.get());
            qCWarning(selectionLog, "X request %d.%d failed with error %d", error->major_code, error->minor_code,
                      error->error_code);
        } else if (type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
            // A selection that its owner let go of, or that went with its
            // owner's window, holds nothing new.
            if (notify->selection == m_clipboardAtom
                && notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                && notify->owner != XCB_WINDOW_NONE) {
                ++m_changes;
                m_ownedSince = notify->selection_timestamp;
            }
        } else if (type == XCB_SELECTION_NOTIFY && m_waiting != nullptr) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
            const bool forThisQuestion = notify->property == m_waiting->property
                                         || (notify->property == XCB_ATOM_NONE && notify->time == m_waiting->time);
            if (notify->requestor == m_window && notify->selection == m_clipboardAtom && notify->target == m_targetsAtom
                && forThisQuestion) {
                m_waiting->answered = true;
                m_waiting->answer = notify->property;
            }
        }
    }
    if (!isWatching()) {
        noticeBrokenConnection();
    }
}

void ClipboardSelection::noticeBrokenConnection()
{
    qCWarning(selectionLog, "the X server closed the connection on which the clipboard was watched");
    m_failureReason = QStringLiteral("the X server closed the connection");
    // The notifier may be the one whose signal runs now: it is only stopped.
    if (m_readable) {
        m_readable->setEnabled(false);
    }
}

bool ClipboardSelection::waitForAnswer(TargetsRequest &request)
{
    m_waiting = &request;
    const QDeadlineTimer deadline(m_answerTimeout);
    while (true) {
        readEvents();
        if (request.answered || !isWatching()) {
            break;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            break;
        }
        pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left));
    }
    m_waiting = nullptr;
    return request.answered;
}

bool ClipboardSelection::targetsHoldText(std::uint32_t property)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxTargetWords);
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    if (!reply || reply->format != 32 || reply->type == m_incrAtom) {
        return false;
    }
    const auto *targets = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;

    // The names of targets not met before, asked for all at once; an atom
    // keeps its name for the server's life.
    std::vector<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>> asked;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t atom = targets[i];
        const bool known = m_atomNames.contains(atom)
                           || std::any_of(asked.cbegin(), asked.cend(), [&](const auto &a) { return a.first == atom; });
        if (!known && atom != XCB_ATOM_NONE) {
            asked.emplace_back(atom, xcb_get_atom_name(m_connection, atom));
        }
    }
    for (const auto &[atom, nameCookie] : asked) {
        const Owned<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(m_connection, nameCookie, nullptr));
        if (name) {
            m_atomNames.insert(
                atom, QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
        }
    }
    return std::any_of(targets, targets + count,
                       [&](std::uint32_t atom) { return clipboard::namesText(m_atomNames.value(atom)); });
}

} // namespace quillfern::platform::x11
