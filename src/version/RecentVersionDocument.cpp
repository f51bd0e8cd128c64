#include "version/RecentVersionDocument.h"

#include <utility>

namespace quillfern::version {

RecentVersionDocument::RecentVersionDocument(VersionDocumentSource &source, const control::Clock &clock)
    : m_source(source)
    , m_clock(clock)
{
}

void RecentVersionDocument::fetch(Completion completion)
{
    if (m_kept && m_clock.now() - m_fetchedAt < keptFor) {
        completion(*m_kept);
        return;
    }
    m_waiting.push_back(std::move(completion));
    if (m_waiting.size() > 1)
        return;
    m_source.fetch([this](std::optional<VersionDocument> document) { keep(std::move(document)); });
}

void RecentVersionDocument::keep(std::optional<VersionDocument> document)
{
    m_kept = document;
    m_fetchedAt = m_clock.now();
    // A completion may ask again; it then finds the document kept, not a
    // list being walked.
    std::vector<Completion> waiting = std::exchange(m_waiting, {});
    for (Completion &completion : waiting)
        completion(document);
}

} // namespace quillfern::version
