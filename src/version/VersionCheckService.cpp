#include "version/VersionCheckService.h"

#include "version/VersionComparison.h"

#include <utility>

namespace quillfern::version {

namespace {

// The store address is handed to the desktop's URL handler, so the document
// may only name a web page: a file: or other scheme would let whoever serves
// the document open local files or start other handlers on this desktop.
std::optional<QUrl> storeAddress(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    QUrl address(*text, QUrl::StrictMode);
    const bool isWebPage = address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
    if (!address.isValid() || address.isEmpty() || !isWebPage || address.host().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace

VersionCheckService::VersionCheckService(VersionDocumentSource &documents)
    : m_documents(documents)
{
}

void VersionCheckService::checkMacVersion(const QString &appVersion, Completion completion)
{
    check(appVersion, &VersionDocument::macMinVersion, &VersionDocument::macStoreUrl, std::move(completion));
}

void VersionCheckService::checkPhoneVersion(const QString &phoneVersion, Completion completion)
{
    check(phoneVersion, &VersionDocument::iosMinVersion, &VersionDocument::iosStoreUrl, std::move(completion));
}

void VersionCheckService::check(const QString &version, Field minimum, Field store, Completion completion)
{
    m_documents.fetch(
        [version, minimum, store, completion = std::move(completion)](std::optional<VersionDocument> document) {
            if (!document || !((*document).*minimum)) {
                completion(false, std::nullopt);
                return;
            }
            completion(isVersionLower(version, *((*document).*minimum)), storeAddress((*document).*store));
        });
}

} // namespace quillfern::version
