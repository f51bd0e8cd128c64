#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace quillfern::remote {

// The credentials desktops gave this client, one per desktop, keyed by the
// fingerprint of the certificate the desktop had when it gave it (64
// upper-case hex digits, as normalizedPin() makes them). A credential is
// only ever presented to that certificate.
//
// The file is private to the user from the moment it exists and is replaced
// whole, so a crash leaves the old or the new one. A damaged file is set
// aside under another name rather than written over: it may hold
// credentials the user can still recover.
class CredentialStore {
public:
    explicit CredentialStore(QString path);

    // $XDG_CONFIG_HOME/quillfern-remote/credentials.json or its equivalent.
    static QString defaultPath();

    // Reads the file; a missing file is an empty store. A damaged or
    // unreadable one is treated as empty and set aside; `problem` then says
    // what happened, in one message for the user.
    void load(QString *problem);

    bool isEmpty() const { return m_credentials.isEmpty(); }
    std::optional<QString> credentialFor(const QByteArray &fingerprint) const;
    void remember(const QByteArray &fingerprint, const QString &credential);
    // False when none was stored for `fingerprint`.
    bool forget(const QByteArray &fingerprint);

    // Writes the store; false with `error` set when it could not.
    bool save(QString *error) const;

    QString path() const { return m_path; }

private:
    // Moves the damaged file out of the way; false when it had to stay.
    bool setAside(QString *keptAs);

    const QString m_path;
    QMap<QByteArray, QString> m_credentials;
    // Set when a damaged file could not be moved: it is not written over.
    bool m_mustNotWrite = false;
};

} // namespace quillfern::remote
