/*
 * Feeds cleanDisplayName() the bytes a peer may send as its name and checks the text to be shown.
 * One table covers characters that are dropped, invalid UTF-8 that is replaced, the substitute for
 * names with nothing visible, and the cut at a byte limit, which must not split a character.
 */
#include "peer/link/DisplayName.h"

#include <gtest/gtest.h>

namespace quillfern::peer {
namespace {

struct NameCase {
    const char *what;
    QByteArray sent;
    QString shown;
};

TEST(DisplayName, IsCleanedBeforeItIsShown)
{
    const QString sixtyThreeAs(63, QLatin1Char('a'));
    // Some literals are broken up after a hex escape because a following "b" or "c" would be read
    // as one more hex digit. In the flag row, 56 letters and the first of two four-byte code
    // points make 60 bytes, which would fit; half a flag is not the character that was sent, so
    // both go.
    const NameCase cases[] = {
        {"plain", "Anna's phone", QStringLiteral("Anna's phone")},
        {"newline and tab", "Anna\n\tphone", QStringLiteral("Annaphone")},
        {"C0, DEL and C1 controls", "A\x01\x1b[31mB\x7f\xc2\x85\xc2\x9b", QStringLiteral("A[31mB")},
        {"bidi override reversing the tail", "evil\xe2\x80\xaegnp.exe", QStringLiteral("evilgnp.exe")},
        {"bidi isolates and marks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8fy", QStringLiteral("xy")},
        {"zero-width space and joiner, soft hyphen, BOM",
         "a\xe2\x80\x8b"
         "b\xe2\x80\x8d"
         "c\xc2\xad"
         "d\xef\xbb\xbf",
         QStringLiteral("abcd")},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         QStringLiteral("abc")},
        {"surrounding spaces", "   Phone  ", QStringLiteral("Phone")},
        {"accents and emoji kept", "Zoë's 📱", QString::fromUtf8("Zoë's 📱")},
        {"invalid UTF-8 replaced",
         "a\xff\xfe"
         "b\xc3",
         QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd"
                           "b\xef\xbf\xbd")},
        {"empty", "", unnamedDevice.toString()},
        {"nothing visible", "\n\xe2\x80\xae \xe2\x80\x8b", unnamedDevice.toString()},
        {"exactly 63 bytes", QByteArray(63, 'a'), sixtyThreeAs},
        {"64 bytes cut to 63", QByteArray(64, 'a'), sixtyThreeAs},
        // 62 ASCII bytes leave one byte, too few for the two of "é".
        {"two-byte letter across the cut", QByteArray(62, 'a') + "\xc3\xa9", QString(62, QLatin1Char('a'))},
        // 60 bytes then a four-byte emoji: 64 bytes, so the emoji goes whole.
        {"four-byte emoji across the cut", QByteArray(60, 'a') + "\xf0\x9f\x93\xb1", QString(60, QLatin1Char('a'))},
        // "e" with a combining acute accent is one character on screen.
        {"combining accent stays with its letter", QByteArray(62, 'a') + "e\xcc\x81", QString(62, QLatin1Char('a'))},
        {"flag is not split", QByteArray(56, 'a') + "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", QString(56, QLatin1Char('a'))},
        {"space left at the cut is trimmed", QByteArray(62, 'a') + " b", QString(62, QLatin1Char('a'))},
    };
    for (const NameCase &c : cases) {
        const QString shown = cleanDisplayName(c.sent);
        EXPECT_EQ(shown, c.shown) << c.what << ": got \"" << shown.toStdString() << '"';
        // Measured in UTF-8 bytes, since QString::size() counts UTF-16 units: the phone emoji is
        // two of those but four bytes.
        EXPECT_LE(shown.toUtf8().size(), maxDisplayNameBytes) << c.what;
    }
}

} // namespace
} // namespace quillfern::peer
