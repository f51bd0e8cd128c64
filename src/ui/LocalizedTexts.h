#pragma once

#include "l10n/MacLocalizationManager.h"

#include <QObject>

namespace quillfern::ui {

// The panel's way to its texts: every lookup goes to the one localization
// manager, each time the panel is evaluated.
class LocalizedTexts : public QObject {
    Q_OBJECT

public:
    explicit LocalizedTexts(const l10n::MacLocalizationManager &manager, QObject *parent = nullptr)
        : QObject(parent)
        , m_manager(manager)
    {
    }

    Q_INVOKABLE QString localizedString(const QString &key) const { return m_manager.localizedString(key); }
    Q_INVOKABLE QString localizedString(const QString &key, const QString &value) const
    {
        return m_manager.localizedString(key, value);
    }

private:
    const l10n::MacLocalizationManager &m_manager;
};

} // namespace quillfern::ui
