#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace quillfern::platform::portal {

// Where the desktop's permission to restore a remote-desktop session without
// asking is kept: the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state), as it is no setting and no cache.
QString restoreTokenPath(const QProcessEnvironment &environment);

// The one restore token the portal last handed out. A token is good for one
// session only, so it is replaced by the next one or removed once used. It
// lets a program take over the user's input without a question, so the file
// is the user's alone and never holds half a token.
class RestoreTokenFile {
public:
    explicit RestoreTokenFile(QString path);

    // Empty when there is none, or what is there is no token.
    QString read() const;
    // False, with a warning in the log, when it could not be written.
    bool replace(const QString &token);
    void remove();

private:
    QString m_path;
};

} // namespace quillfern::platform::portal
