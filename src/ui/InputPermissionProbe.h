#pragma once

#include "control/InputPermission.h"

#include <QObject>
#include <QVariantMap>

namespace quillfern::ui {

// Lets the panel re-check the input permission while it is shown, and ask
// the user again where that may help.
class InputPermissionProbe : public QObject {
    Q_OBJECT

public:
    explicit InputPermissionProbe(control::InputPermission &permission, QObject *parent = nullptr)
        : QObject(parent)
        , m_permission(permission)
    {
    }

    // granted; while it is false, also textKey (the key of the card's title
    // and body) and canAskAgain. While it is true, textKey is there when input
    // is limited, and names what it cannot do.
    Q_INVOKABLE QVariantMap read() const
    {
        if (m_permission.canInjectInput()) {
            const QString limitation = m_permission.limitationTextKey();
            if (limitation.isEmpty()) {
                return {{QStringLiteral("granted"), true}};
            }
            return {{QStringLiteral("granted"), true}, {QStringLiteral("textKey"), limitation}};
        }
        const control::PermissionQuestion *question = m_permission.question();
        return {
            {QStringLiteral("granted"), false},
            {QStringLiteral("textKey"), m_permission.refusalTextKey()},
            {QStringLiteral("canAskAgain"), question != nullptr && question->canAskAgain()},
        };
    }
    Q_INVOKABLE void askAgain()
    {
        if (control::PermissionQuestion *question = m_permission.question()) {
            question->askAgain();
        }
    }

private:
    control::InputPermission &m_permission;
};

} // namespace quillfern::ui
