#pragma once

#include "version/VersionDocument.h"

#include <functional>
#include <optional>

namespace quillfern::version {

// Where the versions document comes from.
class VersionDocumentSource {
public:
    // Receives the document, or nullopt when it could not be had for any
    // reason: the check then fails open.
    using Completion = std::function<void(std::optional<VersionDocument> document)>;

    virtual ~VersionDocumentSource() = default;

    // Fetches the document anew and calls `completion` exactly once, on the
    // thread the source lives on. The completion may run before fetch
    // returns. It must not destroy the source.
    virtual void fetch(Completion completion) = 0;
};

} // namespace quillfern::version
