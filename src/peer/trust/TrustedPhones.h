#pragma once

#include "peer/trust/TrustedPhoneFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace quillfern::peer {

// The phones the user let in for good, each holding a credential that this
// desktop gave it; the user sees them all in the panel and can forget any.
// GUI thread only.
class TrustedPhones : public QObject {
    Q_OBJECT
    // Maps of id, name, firstUse and lastUse (date-times), most recently
    // used first.
    Q_PROPERTY(QVariantList phones READ phonesValue NOTIFY phonesChanged)

public:
    // How a presented credential stands with this desktop.
    enum class Standing {
        // Not one this desktop could have given (another desktop's, or not a
        // credential at all): as if nothing had been presented.
        notOurs,
        // One of ours that is no longer trusted: the user forgot the phone,
        // or the list was lost.
        forgotten,
        trusted,
    };

    struct Recognition {
        Standing standing = Standing::notOurs;
        // For a trusted phone: its id and the name the user trusted.
        QString phoneId;
        QString name;
    };

    struct Issued {
        QString phoneId;
        // Given to the phone once, and nowhere kept in the clear.
        QString credential;
    };

    // `certificateFingerprint` tells this desktop's identity, which its
    // credentials name; asked when one is judged or made, since the
    // identity is read when the link starts.
    TrustedPhones(TrustedPhoneFile file, std::function<QString()> certificateFingerprint,
                  std::function<QDateTime()> now, QObject *parent = nullptr);

    // Judges a credential; a trusted phone's last use becomes now.
    Recognition recognise(const QString &credential);
    // Trusts a new phone under `name` and makes its credential.
    Issued remember(const QString &name);
    // The phone's credential stops working; connected phones holding it are
    // for the listener to end (forgotten()).
    Q_INVOKABLE void forget(const QString &phoneId);

signals:
    void phonesChanged();
    void forgotten(const QString &phoneId);

private:
    QVariantList phonesValue() const;
    QByteArray desktopTag() const;
    void save();

    TrustedPhoneFile m_file;
    const std::function<QString()> m_certificateFingerprint;
    const std::function<QDateTime()> m_now;
    std::vector<TrustedPhone> m_phones;
};

} // namespace quillfern::peer
