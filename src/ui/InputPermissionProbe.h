#pragma once

#include "control/InputPermission.h"

#include <QObject>

namespace quillfern::ui {

// Lets the panel re-check the input permission while it is shown.
class InputPermissionProbe : public QObject {
    Q_OBJECT

public:
    explicit InputPermissionProbe(const control::InputPermission &permission, QObject *parent = nullptr)
        : QObject(parent)
        , m_permission(permission)
    {
    }

    Q_INVOKABLE bool granted() const { return m_permission.canInjectInput(); }

private:
    const control::InputPermission &m_permission;
};

} // namespace quillfern::ui
