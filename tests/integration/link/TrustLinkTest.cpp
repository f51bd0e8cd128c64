#include "LinkTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Reply = ScriptedPrompt::Reply;

const char *const click = R"({"type":"click"})";

// The credential in a "reply" line of the client, or empty.
QString credentialIn(const QString &line)
{
    // Drops the word before the first space. Without a space indexOf() gives -1 and the whole line
    // is parsed; what is not a JSON object gives an empty one, and so no credential.
    const QJsonObject reply = QJsonDocument::fromJson(line.sliced(line.indexOf(' ') + 1).toUtf8()).object();
    if (reply.value(QLatin1String("action")) != QLatin1String("deviceCredential"))
        return {};
    return reply.value(QLatin1String("credential")).toString();
}

class TrustLinkTest : public LinkFixture {
protected:
    // Joins by the panel's code and returns the credential handed over.
    QString pairPhone(const QString &name)
    {
        // The secret is read after show(), as a closed panel's secret admits nobody.
        pairingCode.show();
        const QStringList output =
            runClient(wsClientScript(), {"--name", name, "--pair=" + pairingCode.secret(), "--replies", "1"});
        EXPECT_THAT(output, SizeIs(3));
        // EXPECT does not stop the helper, so a short output must not be indexed. ASSERT cannot be
        // used in a function that returns a value.
        return output.size() == 3 ? credentialIn(output[1]) : QString();
    }
};

TEST_F(TrustLinkTest, PairingCodeAdmitsOnePhoneWithoutAskingAndHandsItACredential)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    // Anyone the prompt decides about is turned away, so "open" below can only come from the code.
    prompt.reply = Reply::decline;
    pairingCode.show();
    const QString secret = pairingCode.secret();

    const QStringList paired =
        runClient(wsClientScript(), {"--name", "Sofa phone", "--pair=" + secret, "--replies", "1", "--send", click});
    ASSERT_THAT(paired, SizeIs(3));
    EXPECT_EQ(paired[0], QStringLiteral("open"));
    const QString credential = credentialIn(paired[1]);
    // The secret part follows the second dot, as in "qf1.id.secret", and must decode to at least
    // 16 bytes, or 128 bits.
    EXPECT_GE(QByteArray::fromBase64(credential.section('.', 2).toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    EXPECT_THAT(prompt.asked, IsEmpty());
    // Use replaces the secret, which is why the old one was kept for the second try.
    EXPECT_NE(pairingCode.secret(), secret);
    // The click is handled on its own time, so its event may come after the client has finished.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));

    // Used once: the same secret again is nobody's approval.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Second", "--pair=" + secret}), ElementsAre("status 403"));
    EXPECT_THAT(prompt.asked, SizeIs(1));

    // The credential lets the phone back in, under the name the user
    // trusted, whatever it calls itself now.
    states.clear();
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Renamed", "--credential", credential}),
                ElementsAre("open", "closed 1000"));
    EXPECT_THAT(prompt.asked, SizeIs(1));
    ASSERT_TRUE(waitUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states.front().first.displayName, QStringLiteral("Sofa phone"));
    EXPECT_FALSE(states.front().first.trustedPhoneId.isEmpty());
}

TEST_F(TrustLinkTest, ACodeWhosePhoneStoppedWaitingBeforeItWasReadStaysGoodAndTrustsNobody)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.invitationTimeout = 300ms;
    startLink(limits);
    prompt.reply = Reply::decline;
    pairingCode.show();
    const QString secret = pairingCode.secret();

    // The link gives up on the wait before this thread has read what the
    // phone presented: it hears of the end only after it has.
    auto late = launchClient(wsClientScript(), {"--name", "Late", "--pair=" + secret});
    EXPECT_THAT(late->finishHoldingEvents(), ElementsAre("status 408"));
    QCoreApplication::processEvents();

    EXPECT_THAT(trustedPhones->property("phones").toList(), IsEmpty());
    EXPECT_EQ(pairingCode.secret(), secret);
    // The phone that tries again with the code is let in by it.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Sofa phone", "--pair=" + secret, "--replies", "1"}), SizeIs(3));
    EXPECT_THAT(trustedPhones->property("phones").toList(), SizeIs(1));
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(TrustLinkTest, AlwaysAllowHandsOverACredentialThatSkipsThePromptNextTime)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::acceptAlways;
    const QStringList first = runClient(wsClientScript(), {"--name", "Lectern", "--replies", "1"});
    ASSERT_THAT(first, SizeIs(3));
    const QString credential = credentialIn(first[1]);
    ASSERT_FALSE(credential.isEmpty());

    // From here the prompt would refuse, so only the credential can open the second visit. The one
    // question counted below is from the first.
    prompt.reply = Reply::decline;
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Lectern", "--credential", credential}),
                ElementsAre("open", "closed 1000"));
    EXPECT_THAT(prompt.asked, SizeIs(1));
}

TEST_F(TrustLinkTest, PhonesAllowedOnceGetNoCredential)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::accept;
    // The match is exact: a credential would show as a reply line between the two.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Guest", "--collect", "1"}), ElementsAre("open", "closed 1000"));
}

TEST_F(TrustLinkTest, TheCredentialReachesThePairedPhoneAlone)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::accept;
    ClientProcess bystander(wsClientScript(),
                            {"--port", QString::number(server->port()), "--name", "Bystander", "--collect", "4"});
    // The bystander must be connected before the other phone pairs, or it could not have overheard
    // a credential sent to everyone.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));

    EXPECT_FALSE(pairPhone(QStringLiteral("Paired")).isEmpty());
    EXPECT_THAT(bystander.finish(), ElementsAre("open", "closed 1000"));
}

TEST_F(TrustLinkTest, ForgottenCredentialIsToldSoWithoutAskingAndNothingItSendsIsRead)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    const QString credential = pairPhone(QStringLiteral("Old phone"));
    ASSERT_FALSE(credential.isEmpty());
    // A phone that is still connected accounts for two entries and its leaving for the third.
    // Waiting for that one keeps it from landing after the clear below.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    // The id is taken from states, so this has to come before the clear.
    trustedPhones->forget(states.front().first.trustedPhoneId);
    states.clear();

    // The handshake is completed first, so that a close code and a reason can reach the phone; a
    // refused handshake shows only a status here. Codes from 4000 to 4999 are left to
    // applications.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Old phone", "--credential", credential, "--send", click,
                                             "--wait-close", "--print-reason"}),
                ElementsAre("open", "closed 4403 no longer trusted"));
    EXPECT_THAT(prompt.asked, IsEmpty());
    EXPECT_THAT(states, IsEmpty());
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(TrustLinkTest, ForgettingAConnectedPhoneEndsItsLinkWithTheReason)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    const QString credential = pairPhone(QStringLiteral("Kitchen"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    states.clear();
    ClientProcess phone(wsClientScript(), {"--port", QString::number(server->port()), "--credential", credential,
                                           "--wait-close", "--print-reason"});
    // The link has to be up before it can be closed, and its id is known only from states.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));

    // As states was cleared before this phone connected, the last entry is its own.
    server->closeLink(states.back().first.id, LinkCloseReason::forgotten);

    EXPECT_THAT(phone.finish(), ElementsAre("open", "closed 4403 no longer trusted"));
}

TEST_F(TrustLinkTest, WhatDoesNotNameThisDesktopIsAskedAbout)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::decline;
    const QString tail = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    // Two dotted forms that differ in their prefix, free text, and an empty value.
    const QString presented[] = {
        QStringLiteral("qf1.0123456789abcdef.") + tail,
        QStringLiteral("qf2.0123456789abcdef.") + tail,
        QStringLiteral("not a credential"),
        QString(),
    };
    for (const QString &credential : presented) {
        SCOPED_TRACE(credential.toStdString());
        EXPECT_THAT(runClient(wsClientScript(), {"--name", "Stranger", "--credential", credential}),
                    ElementsAre("status 403"));
    }
    // One question for each of the four: unlike a forgotten credential, these are treated as if
    // none had been shown.
    EXPECT_THAT(prompt.asked, SizeIs(std::size(presented)));
}

TEST_F(TrustLinkTest, AClosedPanelsSecretIsNobodysApproval)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::decline;
    pairingCode.show();
    const QString secret = pairingCode.secret();
    // The secret was never used, so only closing the panel can have ended it.
    pairingCode.hide();

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Late", "--pair=" + secret}), ElementsAre("status 403"));
    EXPECT_THAT(prompt.asked, SizeIs(1));
}

} // namespace
} // namespace quillfern::peer::testing
