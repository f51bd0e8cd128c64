#pragma once

#include "version/VersionDocument.h"
#include "version/VersionDocumentSource.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern::version {

// Holds either end of the link to the minimum version that the versions
// document names. Every check fetches the document anew and fails open: no
// document, or no minimum held as a string, means no update is needed. The
// service keeps nothing between checks and may be dropped once a check has
// started.
class VersionCheckService {
public:
    // storeAddress is absent when the document names no usable web address
    // to update from; needsUpdate may still be true.
    using Completion = std::function<void(bool needsUpdate, std::optional<QUrl> storeAddress)>;

    // `documents` must outlive every check started here.
    explicit VersionCheckService(VersionDocumentSource &documents);

    // Checks this application's own version against "mac_min_version", with
    // the address of "mac_store_url". Calls `completion` exactly once.
    void checkMacVersion(const QString &appVersion, Completion completion);

    // Checks the phone app's version against "ios_min_version", with the
    // address of "ios_store_url". Calls `completion` exactly once.
    void checkPhoneVersion(const QString &phoneVersion, Completion completion);

private:
    using Field = std::optional<QString> VersionDocument::*;

    void check(const QString &version, Field minimum, Field store, Completion completion);

    VersionDocumentSource &m_documents;
};

} // namespace quillfern::version
