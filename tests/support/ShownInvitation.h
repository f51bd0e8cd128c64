#pragma once

#include "peer/InvitationPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace quillfern::ui::testing {

// The visible invitation window whose detail line names `address`, or null.
inline QDialog *shownInvitation(const QString &address)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QDialog *>(widget);
        const auto *detail = window ? window->findChild<QLabel *>(QStringLiteral("detail")) : nullptr;
        if (detail && window->isVisible() && detail->text().contains(address)) {
            return window;
        }
    }
    return nullptr;
}

inline QPushButton *allowButton(const QDialog &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("allow"));
}

inline QPushButton *declineButton(const QDialog &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("decline"));
}

inline QCheckBox *alwaysBox(const QDialog &window)
{
    return window.findChild<QCheckBox *>(QStringLiteral("alwaysAllow"));
}

// Every answer a prompt gave, in order.
struct GivenAnswers {
    std::vector<peer::PromptAnswer> given;

    auto recorder()
    {
        return [this](peer::PromptAnswer answer) { given.push_back(answer); };
    }
};

} // namespace quillfern::ui::testing
