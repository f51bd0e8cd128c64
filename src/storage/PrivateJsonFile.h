#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>

namespace quillfern::storage {

// One JSON object in a file only its user may change. Reading never fails:
// a file that is unreadable, not JSON, another user's, a link or writable by
// others is set aside under a new name, said once in the log, and read as
// absent; a file that cannot be set aside is never written over, so nothing
// the user might still recover is lost.
class PrivateJsonFile {
public:
    // How the log speaks of the file, each a whole clause.
    struct Wording {
        // Names it: "the trusted phones file".
        QString file;
        // What follows while it is set aside: "no phone is trusted until the
        // user trusts one again".
        QString whileAside;
        // What follows while it cannot be set aside.
        QString whileStuck;
        // What follows when it cannot be saved.
        QString whileUnsaved;
    };

    // The category a file's messages go to, as Q_DECLARE_LOGGING_CATEGORY
    // declares it.
    using LogCategory = const QLoggingCategory &(*)();

    // `now` names the set-aside copy.
    PrivateJsonFile(QString path, std::function<QDateTime()> now, LogCategory log, Wording wording);

    // Nothing when there is no file or it was set aside.
    std::optional<QJsonObject> read();
    // For a file whose object the caller finds damaged.
    void setAside(const QString &problem);
    // Replaces the file atomically, readable and writable by the user alone,
    // making its folder when there is none. False, said in the log, when it
    // cannot be written.
    bool write(const QJsonObject &object);

    const QString &path() const { return m_path; }

private:
    QString m_path;
    std::function<QDateTime()> m_now;
    LogCategory m_log;
    Wording m_wording;
    // Cleared when a damaged file could not be moved out of the way.
    bool m_mayWrite = true;
};

} // namespace quillfern::storage
