#pragma once

#include "control/Clock.h"
#include "version/VersionDocumentSource.h"

#include <chrono>
#include <optional>
#include <vector>

namespace quillfern::version {

// Shares one fetch of the versions document among everyone who asks within a
// minute of it, so that phones reporting their version, however many and
// however often, cost the document's host at most one request a minute. A
// fetch that failed is kept as long as one that succeeded: asking again at
// once would fail again.
class RecentVersionDocument : public VersionDocumentSource {
public:
    static constexpr std::chrono::minutes keptFor{1};

    // `source` and `clock` must outlive this object.
    RecentVersionDocument(VersionDocumentSource &source, const control::Clock &clock);

    // Completes at once with the kept document while it is recent, joins the
    // fetch under way if there is one, and fetches anew otherwise.
    void fetch(Completion completion) override;

private:
    void keep(std::optional<VersionDocument> document);

    VersionDocumentSource &m_source;
    const control::Clock &m_clock;
    std::optional<std::optional<VersionDocument>> m_kept;
    control::Clock::TimePoint m_fetchedAt;
    std::vector<Completion> m_waiting;
};

} // namespace quillfern::version
