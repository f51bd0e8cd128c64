#pragma once

#include <QString>

namespace quillfern::platform {

// The desktop entry in the user's autostart folder that starts this program
// with the session. Only the user's own folder counts: an entry the system
// installs elsewhere is not the user's choice and is left alone.
class AutostartEntry {
public:
    // `folder` is the user's autostart folder, made when first needed;
    // `program` the executable the entry starts.
    AutostartEntry(QString folder, QString program);

    // The session's autostart folder: $XDG_CONFIG_HOME/autostart, by default
    // ~/.config/autostart.
    static QString userFolder();

    QString filePath() const;

    // Whether the session starts a program through the entry: it exists and
    // neither hides itself nor is switched off for GNOME. Whatever program
    // it names, it is the user's entry for this one.
    bool isEnabled() const;

    // Writes the entry, or removes it; false with the reason in `error`
    // when the folder does not allow it.
    bool setEnabled(bool enabled, QString *error) const;

    // The Exec value that starts `program` with no arguments, quoted and
    // escaped so that any path survives the desktop's parsing.
    static QString execValue(const QString &program);

private:
    bool write(QString *error) const;
    bool remove(QString *error) const;

    const QString m_folder;
    const QString m_program;
};

} // namespace quillfern::platform
