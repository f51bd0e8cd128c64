#include "ui/InvitationDialogPrompt.h"

#include "l10n/MacLocalizationManager.h"
#include "ui/WindowActivation.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace quillfern::ui {

namespace {

const control::SteadyClock steadyClock;

// The name in it is chosen by the phone: shown as plain text, it cannot
// format or link anything.
QLabel *plainLabel(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// One phone's question. It finishes Accepted only through Allow, and Allow
// counts only when pressed in a window that is active and has been showing
// and active for allowDelay; anything else that ends it declines, however
// the "always" box stands.
class InvitationWindow : public QDialog {
public:
    InvitationWindow(const peer::PeerId &peer, const l10n::MacLocalizationManager &texts, const control::Clock &clock)
        : m_clock(clock)
    {
        setWindowTitle(QStringLiteral("Quillfern"));
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_DeleteOnClose);
        // The user may be typing elsewhere when a phone asks; the keys go on
        // going there.
        setAttribute(Qt::WA_ShowWithoutActivating);

        auto *icon = new QLabel;
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
        icon->setAlignment(Qt::AlignTop);

        auto *allow = new QPushButton(texts.localizedString(QStringLiteral("invitation.allow")));
        allow->setObjectName(QStringLiteral("allow"));
        // Never holding the focus, it cannot be pressed with Space nor become
        // the button Enter presses; only the pointer and its Alt shortcut
        // reach it.
        allow->setFocusPolicy(Qt::NoFocus);
        allow->setAutoDefault(false);
        auto *decline = new QPushButton(texts.localizedString(QStringLiteral("invitation.decline")));
        decline->setObjectName(QStringLiteral("decline"));
        decline->setDefault(true);
        // Off in every window: trusting a phone for good is asked afresh.
        // Like Allow it never holds the focus, so no key meant for another
        // window can tick it; a click or its Alt shortcut does.
        m_always = new QCheckBox(texts.localizedString(QStringLiteral("invitation.always")));
        m_always->setObjectName(QStringLiteral("alwaysAllow"));
        m_always->setFocusPolicy(Qt::NoFocus);
        auto *buttons = new QDialogButtonBox;
        buttons->addButton(allow, QDialogButtonBox::AcceptRole);
        buttons->addButton(decline, QDialogButtonBox::RejectRole);

        auto *layout = new QGridLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(icon, 0, 0, 2, 1);
        layout->addWidget(plainLabel(texts.localizedString(QStringLiteral("invitation.question"), peer.displayName),
                                     QStringLiteral("question")),
                          0, 1);
        layout->addWidget(plainLabel(texts.localizedString(QStringLiteral("invitation.detail"), peer.address),
                                     QStringLiteral("detail")),
                          1, 1);
        layout->addWidget(m_always, 2, 1, Qt::AlignLeft);
        layout->addWidget(buttons, 3, 0, 1, 2);
        // Wide enough that the texts read as lines rather than a column.
        layout->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 50);

        // A click is judged when the button goes down: the press that makes
        // the window active is itself too early.
        connect(allow, &QPushButton::pressed, this, [this] { m_allowPressCounts = allowCounts(); });
        connect(allow, &QPushButton::clicked, this, [this] {
            if (m_allowPressCounts) {
                accept();
            }
        });
        connect(decline, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Brings the window to the front as the user asked elsewhere: like a
    // window that appears anew, it takes Allow only after the delay.
    void bringForward(const QString &activationToken)
    {
        holdAllowBack();
        bringToFront(*this, activationToken);
    }

    peer::PromptAnswer answer(int result) const
    {
        if (result != QDialog::Accepted) {
            return peer::PromptAnswer::decline;
        }
        return m_always->isChecked() ? peer::PromptAnswer::allowAlways : peer::PromptAnswer::allowOnce;
    }

protected:
    bool event(QEvent *event) override
    {
        // Coming back to the front is like appearing anew: keys and clicks
        // meant for the window the user just left must not land on Allow.
        if (event->type() == QEvent::WindowActivate) {
            holdAllowBack();
        }
        return QDialog::event(event);
    }

    void showEvent(QShowEvent *event) override
    {
        holdAllowBack();
        QDialog::showEvent(event);
    }

private:
    void holdAllowBack() { m_allowFrom = m_clock.now() + InvitationDialogPrompt::allowDelay; }
    bool allowCounts() const { return isActiveWindow() && m_clock.now() >= m_allowFrom; }

    const control::Clock &m_clock;
    QCheckBox *m_always;
    std::chrono::steady_clock::time_point m_allowFrom;
    bool m_allowPressCounts = false;
};

} // namespace

InvitationDialogPrompt::InvitationDialogPrompt(const l10n::MacLocalizationManager &texts, const control::Clock &clock,
                                               QObject *parent)
    : QObject(parent)
    , m_texts(texts)
    , m_clock(clock)
{
}

InvitationDialogPrompt::InvitationDialogPrompt(QObject *parent)
    : InvitationDialogPrompt(l10n::MacLocalizationManager::shared(), steadyClock, parent)
{
}

InvitationDialogPrompt::~InvitationDialogPrompt()
{
    for (auto &[id, window] : m_open) {
        if (window) {
            window->disconnect(this);
            delete window;
        }
    }
}

void InvitationDialogPrompt::ask(const peer::PeerId &peer, std::function<void(peer::PromptAnswer)> answer)
{
    auto *window = new InvitationWindow(peer, m_texts, m_clock);
    const quint64 id = peer.id;
    m_open[id] = window;
    // Keys already on their way to a window can still reach it after it
    // finished, and finish it again: only the first end is the answer.
    connect(
        window, &QDialog::finished, this,
        [this, id, window, answer = std::move(answer)](int result) {
            m_open.erase(id);
            answer(window->answer(result));
        },
        Qt::SingleShotConnection);
    window->show();
}

void InvitationDialogPrompt::decline(quint64 peerId)
{
    if (const auto found = m_open.find(peerId); found != m_open.end() && found->second) {
        found->second->reject();
    }
}

void InvitationDialogPrompt::bringForward(quint64 peerId, const QString &activationToken)
{
    if (const auto found = m_open.find(peerId); found != m_open.end() && found->second) {
        static_cast<InvitationWindow *>(found->second.data())->bringForward(activationToken);
    }
}

void InvitationDialogPrompt::withdraw(quint64 peerId)
{
    const auto found = m_open.find(peerId);
    if (found == m_open.end()) {
        return;
    }
    QPointer<QDialog> window = found->second;
    m_open.erase(found);
    if (window) {
        window->disconnect(this);
        window->close();
    }
}

} // namespace quillfern::ui
