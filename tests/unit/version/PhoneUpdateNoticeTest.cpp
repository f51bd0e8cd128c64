#include "ControlDoubles.h"

#include "version/PhoneUpdateNotice.h"

#include <QObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern::version {
namespace {

using protocol::PeerResponse;
using testing::ElementsAre;
using testing::IsEmpty;

// Holds each fetch until the test answers it.
class ScriptedDocumentSource : public VersionDocumentSource {
public:
    void fetch(Completion completion) override { pending.push_back(std::move(completion)); }

    void answer(std::optional<VersionDocument> document)
    {
        ASSERT_EQ(pending.size(), 1u);
        std::exchange(pending, {}).front()(std::move(document));
    }

    std::vector<Completion> pending;
};

// The replying object of the application is a QObject that sends replies.
class RecordingSender : public QObject, public control::testing::RecordingResponses {};

VersionDocument minimum(const char *iosMinVersion, std::optional<QString> iosStoreUrl)
{
    return VersionDocument{QStringLiteral("99"), QStringLiteral("https://example.org/mac"),
                           QString::fromUtf8(iosMinVersion), std::move(iosStoreUrl)};
}

PeerResponse forceUpdate(std::optional<QString> storeURL)
{
    return PeerResponse{QStringLiteral("forceUpdate"), false, std::nullopt, std::nullopt, std::move(storeURL)};
}

class PhoneUpdateNoticeTest : public testing::Test {
protected:
    PhoneUpdateNoticeTest() { notice.replyThrough(*sender, *sender); }

    ScriptedDocumentSource documents;
    std::unique_ptr<RecordingSender> sender = std::make_unique<RecordingSender>();
    PhoneUpdateNotice notice{documents};
};

TEST_F(PhoneUpdateNoticeTest, TooOldPhoneIsToldToUpdateWithTheStoreAddress)
{
    notice.checkPhoneVersion(QStringLiteral("2.3"));
    documents.answer(minimum("2.10", QStringLiteral("https://apps.example.org/app/quillfern?id=1&x=%2F")));

    EXPECT_THAT(sender->sent,
                ElementsAre(forceUpdate(QStringLiteral("https://apps.example.org/app/quillfern?id=1&x=%2F"))));
}

TEST_F(PhoneUpdateNoticeTest, TooOldPhoneIsToldToUpdateWithoutAUsableStoreAddress)
{
    for (const auto &store : {std::optional<QString>(), std::optional<QString>(QString()),
                              std::optional<QString>(QStringLiteral("file:///etc/passwd"))}) {
        sender->sent.clear();
        notice.checkPhoneVersion(QStringLiteral("1"));
        documents.answer(minimum("2", store));

        EXPECT_THAT(sender->sent, ElementsAre(forceUpdate(std::nullopt)))
            << store.value_or(QStringLiteral("absent")).toStdString();
    }
}

TEST_F(PhoneUpdateNoticeTest, RecentEnoughPhoneOrFailedCheckHearsNothing)
{
    notice.checkPhoneVersion(QStringLiteral("2.10.0"));
    documents.answer(minimum("2.10", QStringLiteral("https://example.org/ios")));
    notice.checkPhoneVersion(QStringLiteral("3"));
    documents.answer(minimum("2.10", QStringLiteral("https://example.org/ios")));
    notice.checkPhoneVersion(QStringLiteral("1"));
    documents.answer(std::nullopt);

    EXPECT_THAT(sender->sent, IsEmpty());
}

TEST_F(PhoneUpdateNoticeTest, CheckEndingAfterTheSenderIsGoneSendsNothing)
{
    notice.checkPhoneVersion(QStringLiteral("1"));
    sender.reset();

    documents.answer(minimum("2", QStringLiteral("https://example.org/ios")));
}

TEST_F(PhoneUpdateNoticeTest, CheckEndingAfterTheNoticeIsGoneStillReplies)
{
    {
        PhoneUpdateNotice shortLived(documents);
        shortLived.replyThrough(*sender, *sender);
        shortLived.checkPhoneVersion(QStringLiteral("1"));
    }

    documents.answer(minimum("2", std::nullopt));

    EXPECT_THAT(sender->sent, ElementsAre(forceUpdate(std::nullopt)));
}

TEST(PhoneUpdateNotice, WithoutASenderChecksSendNothing)
{
    ScriptedDocumentSource documents;
    PhoneUpdateNotice notice(documents);

    notice.checkPhoneVersion(QStringLiteral("1"));
    documents.answer(minimum("2", QStringLiteral("https://example.org/ios")));
}

} // namespace
} // namespace quillfern::version
