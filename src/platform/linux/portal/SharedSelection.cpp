#include "platform/linux/portal/SharedSelection.h"

#include "platform/linux/portal/OwnerChange.h"
#include "platform/linux/portal/PortalNames.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <unistd.h>

namespace quillfern::platform::portal {

namespace {

Q_LOGGING_CATEGORY(selectionLog, "quillfern.portal.clipboard")

const QString transferSignal = QStringLiteral("SelectionTransfer");
const QString ownerChangedSignal = QStringLiteral("SelectionOwnerChanged");

// The descriptor a reply hands over, as one this process owns; -1 when the
// reply holds none.
int takeDescriptor(const QDBusPendingCallWatcher &watcher)
{
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = watcher;
    if (reply.isError() || !reply.value().isValid()) {
        return -1;
    }
    return ::dup(reply.value().fileDescriptor());
}

} // namespace

SharedSelection::SharedSelection(QDBusConnection bus, const RemoteDesktopSession &session)
    : m_bus(std::move(bus))
    , m_session(session)
{
    m_bus.connect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                  QString::fromLatin1(names::clipboard), transferSignal, this, SLOT(handleTransfer(QDBusMessage)));
    m_bus.connect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                  QString::fromLatin1(names::clipboard), ownerChangedSignal, this,
                  SLOT(handleOwnerChanged(QDBusMessage)));
    m_ownerChangeTimer.setSingleShot(true);
    m_ownerChangeTimer.setInterval(ownerChangeTimeout);
    connect(&m_ownerChangeTimer, &QTimer::timeout, this, [this] {
        qCInfo(selectionLog, "the desktop announced no new owner of the clipboard; going on all the same");
        finishOffer();
    });
}

SharedSelection::~SharedSelection()
{
    m_bus.disconnect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                     QString::fromLatin1(names::clipboard), transferSignal, this, SLOT(handleTransfer(QDBusMessage)));
    m_bus.disconnect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                     QString::fromLatin1(names::clipboard), ownerChangedSignal, this,
                     SLOT(handleOwnerChanged(QDBusMessage)));
}

QDBusMessage SharedSelection::call(const QString &method, QVariantList arguments) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                                       QString::fromLatin1(names::clipboard), method);
    arguments.prepend(QVariant::fromValue(QDBusObjectPath(m_session.sessionPath())));
    message.setArguments(arguments);
    return message;
}

void SharedSelection::read(const QString &mimeType, std::function<void(std::optional<QByteArray>)> done)
{
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("SelectionRead"), {mimeType})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, mimeType, done = std::move(done), generation = m_generation] {
                watcher->deleteLater();
                if (generation != m_generation) {
                    return;
                }
                const int fd = takeDescriptor(*watcher);
                if (fd < 0) {
                    qCWarning(selectionLog, "the clipboard could not be read as %s: %s", qPrintable(mimeType),
                              qPrintable(watcher->error().message()));
                    done(std::nullopt);
                    return;
                }
                new PipeReader(
                    fd, maxBytesPerType,
                    [this, mimeType, done, generation](bool complete, QByteArray data) {
                        if (generation != m_generation) {
                            return;
                        }
                        if (!complete) {
                            qCWarning(selectionLog, "the clipboard's %s could not be read whole", qPrintable(mimeType));
                            done(std::nullopt);
                            return;
                        }
                        done(std::move(data));
                    },
                    this);
            });
}

void SharedSelection::offer(Contents contents, std::function<void(bool)> done)
{
    QStringList types;
    for (const auto &[type, data] : contents) {
        types.append(type);
    }
    QVariantMap options;
    if (!types.isEmpty()) {
        options.insert(QStringLiteral("mime_types"), types);
    }
    // Emptying the clipboard makes no owner to wait for.
    m_pending = PendingOffer{types, std::move(done), false, types.isEmpty()};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("SetSelection"), {options})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, contents = std::move(contents), generation = m_generation] {
                watcher->deleteLater();
                if (generation != m_generation || !m_pending) {
                    return;
                }
                if (watcher->isError()) {
                    qCWarning(selectionLog, "the desktop refused this session's clipboard: %s",
                              qPrintable(watcher->error().message()));
                    std::exchange(m_pending, std::nullopt)->done(false);
                    return;
                }
                m_offered = contents;
                m_pending->answered = true;
                if (m_pending->announced) {
                    finishOffer();
                } else {
                    m_ownerChangeTimer.start();
                }
            });
}

void SharedSelection::finishOffer()
{
    m_ownerChangeTimer.stop();
    if (m_pending) {
        std::exchange(m_pending, std::nullopt)->done(true);
    }
}

void SharedSelection::forget()
{
    ++m_generation;
    m_pending.reset();
    m_ownerChangeTimer.stop();
    m_offered.clear();
    // Each is let go from the event loop: one may be telling of its end.
    for (QObject *transfer : findChildren<PipeReader *>()) {
        transfer->deleteLater();
    }
    for (QObject *transfer : findChildren<PipeWriter *>()) {
        transfer->deleteLater();
    }
}

void SharedSelection::handleTransfer(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).value<QDBusObjectPath>().path() != m_session.sessionPath()
        || m_session.sessionPath().isEmpty()) {
        return;
    }
    const QString mimeType = arguments.at(1).toString();
    const auto serial = arguments.at(2).value<std::uint32_t>();
    qCDebug(selectionLog, "a program asks for the clipboard as %s (transfer %u)", qPrintable(mimeType), serial);
    const auto offered =
        std::find_if(m_offered.cbegin(), m_offered.cend(), [&](const auto &entry) { return entry.first == mimeType; });
    if (offered == m_offered.cend()) {
        writeDone(serial, false);
        return;
    }
    write(serial, offered->second);
}

void SharedSelection::handleOwnerChanged(const QDBusMessage &message)
{
    const std::optional<OwnerChange> change = readOwnerChange(message);
    // What an earlier offer of this session announces late is not this one.
    if (!m_pending || !change || !m_session.isSessionObject(change->sessionPath) || !change->bySession
        || change->types != m_pending->types) {
        return;
    }
    m_pending->announced = true;
    if (m_pending->answered) {
        finishOffer();
    }
}

void SharedSelection::write(std::uint32_t serial, QByteArray data)
{
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(QStringLiteral("SelectionWrite"), {QVariant::fromValue(serial)})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, serial, data = std::move(data), generation = m_generation] {
                watcher->deleteLater();
                if (generation != m_generation) {
                    return;
                }
                const int fd = takeDescriptor(*watcher);
                if (fd < 0) {
                    qCWarning(selectionLog, "the desktop took no clipboard contents from this session: %s",
                              qPrintable(watcher->error().message()));
                    return;
                }
                new PipeWriter(
                    fd, data,
                    [this, serial, generation](bool complete) {
                        if (generation != m_generation) {
                            return;
                        }
                        writeDone(serial, complete);
                        if (complete) {
                            emit handedOver();
                        }
                    },
                    this);
            });
}

void SharedSelection::writeDone(std::uint32_t serial, bool success)
{
    m_bus.asyncCall(
        call(QStringLiteral("SelectionWriteDone"), {QVariant::fromValue(serial), QVariant::fromValue(success)}));
}

} // namespace quillfern::platform::portal
