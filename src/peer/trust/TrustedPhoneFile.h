#pragma once

#include "storage/PrivateJsonFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace quillfern::peer {

// A phone the user chose to let in without asking again. Only a hash of its
// credential is kept: whoever reads the file cannot present it.
struct TrustedPhone {
    // The name the phone had when the user trusted it.
    QString name;
    // SHA-256 of the credential, as 64 lower-case hex digits.
    QByteArray credentialHash;
    QDateTime firstUse;
    QDateTime lastUse;

    friend bool operator==(const TrustedPhone &, const TrustedPhone &) = default;
};

// The trusted phones' one file, in the user's data folder. Reading never
// fails: a file that is damaged, unreadable, another user's, a link or
// writable by others is set aside under a new name, said once in the log,
// and read as empty; a file that cannot be set aside is never written over.
class TrustedPhoneFile {
public:
    // `now` names the set-aside copy.
    TrustedPhoneFile(QString path, std::function<QDateTime()> now);

    std::vector<TrustedPhone> read();
    // Replaces the file atomically, readable and writable by the user alone.
    // False, said in the log, when it cannot be written.
    bool write(const std::vector<TrustedPhone> &phones);

    const QString &path() const { return m_file.path(); }

private:
    storage::PrivateJsonFile m_file;
};

} // namespace quillfern::peer
