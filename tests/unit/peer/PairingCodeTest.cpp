/*
 * Checks the life of the secret that a phone must present to pair: it exists once shown, admits
 * one phone, expires, and is replaced after use. Every redeem call also names the caller's
 * address, because wrong guesses are counted per address. Time comes from a manual clock, so
 * expiry and the guessing limit are tested at their exact boundaries without waiting.
 */
#include "peer/trust/PairingCode.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

namespace quillfern::peer {
namespace {

using namespace std::chrono_literals;

const QString phone = QStringLiteral("192.168.1.20");
const QString guesser = QStringLiteral("192.168.1.66");

// The clock is declared before the code built on it, so it is constructed first and destroyed
// last.
class PairingCodeTest : public ::testing::Test {
protected:
    control::testing::ManualClock clock;
    PairingCode code{clock};
};

TEST_F(PairingCodeTest, TheSecretOnScreenLetsInOnePhoneAndIsReplacedAtOnce)
{
    EXPECT_TRUE(code.secret().isEmpty());
    code.show();
    const QString shown = code.secret();
    // Decoding first measures the secret's real length, 32 bytes, and not that of its longer
    // base64url text.
    EXPECT_EQ(QByteArray::fromBase64(shown.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);

    EXPECT_TRUE(code.redeem(shown, phone));
    EXPECT_FALSE(code.redeem(shown, phone));
    // Redeeming puts a new secret in place without another call to show, and the next line proves
    // that the new one works.
    EXPECT_NE(code.secret(), shown);
    EXPECT_TRUE(code.redeem(code.secret(), phone));
}

TEST_F(PairingCodeTest, ASecretIsGoodOnlyWhileShownAndForFiveMinutes)
{
    struct Case {
        const char *name;
        // Runs between showing the secret and redeeming it; admits says whether the secret read
        // beforehand must still work.
        std::function<void(PairingCode &, control::testing::ManualClock &)> after;
        bool admits;
    };
    const Case cases[] = {
        {"just shown", [](PairingCode &, control::testing::ManualClock &) {}, true},
        {"a moment before five minutes",
         [](PairingCode &, control::testing::ManualClock &clock) { clock.advance(PairingCode::lifetime - 1ms); }, true},
        {"five minutes on",
         [](PairingCode &, control::testing::ManualClock &clock) { clock.advance(PairingCode::lifetime); }, false},
        {"the panel closed", [](PairingCode &code, control::testing::ManualClock &) { code.hide(); }, false},
        {"closed and shown again",
         [](PairingCode &code, control::testing::ManualClock &) {
             // Showing the panel again must not revive the earlier secret, although its lifetime
             // has not run out.
             code.hide();
             code.show();
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock and code, so time advanced or a secret used in one cannot
        // affect the next.
        control::testing::ManualClock caseClock;
        PairingCode caseCode(caseClock);
        caseCode.show();
        const QString shown = caseCode.secret();
        c.after(caseCode, caseClock);
        EXPECT_EQ(caseCode.redeem(shown, phone), c.admits);
    }
}

TEST_F(PairingCodeTest, NothingIsGoodBeforeTheCodeIsShown)
{
    // Before show the secret is itself empty, so a bare comparison would let an empty guess in.
    EXPECT_FALSE(code.redeem(QString(), phone));
    EXPECT_FALSE(code.redeem(QStringLiteral("anything"), phone));
}

TEST_F(PairingCodeTest, AnAddressThatKeepsGuessingIsNotHeardForAMinute)
{
    code.show();
    for (int guess = 0; guess < PairingCode::maxFailuresPerAddress; ++guess)
        EXPECT_FALSE(code.redeem(QStringLiteral("guess%1").arg(guess), guesser));

    // Even the right secret is not compared for the guesser; another
    // address still pairs with a secret the guesser never used up.
    EXPECT_FALSE(code.redeem(code.secret(), guesser));
    // Advancing by exactly the window is enough to be heard again. The secret is read after the
    // wait, so the check uses whatever is current then.
    clock.advance(PairingCode::failureWindow);
    const QString secret = code.secret();
    EXPECT_TRUE(code.redeem(secret, guesser));
}

TEST_F(PairingCodeTest, GuessesFromOneAddressDoNotLockOutAnother)
{
    code.show();
    // Goes well past the limit, so a count shared between addresses would surely block the phone
    // below.
    for (int guess = 0; guess < 3 * PairingCode::maxFailuresPerAddress; ++guess)
        code.redeem(QStringLiteral("guess"), guesser);
    EXPECT_TRUE(code.redeem(code.secret(), phone));
}

} // namespace
} // namespace quillfern::peer
