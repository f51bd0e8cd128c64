#include "BackendFixture.h"
#include "FocusedWindow.h"
#include "control/VirtualKey.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <span>

#include <linux/input-event-codes.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillfern::platform::x11::testing {
namespace {

using control::KeyboardEvent;
using control::MouseEvent;
using control::MouseEventType;
using control::Point;
using control::TextEvent;

// Forty distinct characters that no layout of the tests has: more than there
// are spare keycodes (15 on the default evdev US keymap), so they go out in
// batches, with a pause for clients to decode each before the next.
QString moreMissingCharactersThanSpareKeycodes()
{
    return QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜");
}

// The backend types into a window that has the focus and decodes its key
// presses as any Xlib client would.
class TextTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        window = std::make_unique<FocusedWindow>(testDisplay);
        ASSERT_TRUE(window->hasFocus());
    }

    void TearDown() override
    {
        window.reset();
        if (layoutChanged) {
            EXPECT_TRUE(setLayout("us"));
        }
    }

    QString typed(const QString &text, std::size_t expectedCharacters)
    {
        if (!services->post(TextEvent{text})) {
            ADD_FAILURE() << "the backend refused the text";
            return {};
        }
        return FocusedWindow::textOf(window->waitForCharacters(expectedCharacters));
    }

    void useLayout(const char *layout)
    {
        layoutChanged = true;
        ASSERT_TRUE(setLayout(layout));
    }

    // Clients decode the presses on spare keycodes in their own time; only
    // the machine's clock gives them that time before a keycode is bound anew.
    const control::Clock &backendClock() override { return steadyClock; }

    const control::SteadyClock steadyClock{};
    std::unique_ptr<FocusedWindow> window;
    bool layoutChanged = false;
};

// Control characters, a high surrogate followed by no low one, a low one on
// its own, and a high one at the very end, among the letters a to e.
QString textWithControlsAndLoneSurrogates()
{
    QString text;
    for (char16_t unit : {u'a', u'\0', u'b', u'\x01', u'\r', char16_t{0xD83D}, u'c', char16_t{0xDE00}, u'd', u'\x7f',
                          u'\x85', u'e', char16_t{0xD83D}}) {
        text += QChar(unit);
    }
    return text;
}

struct TextCase {
    const char *name;
    QString text;
    QString arrives;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TextCase &value, std::ostream *out)
{
    *out << value.name;
}

class TypedTextTest : public TextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TypedTextTest, ArrivesAsTyped)
{
    const TextCase &text = GetParam();
    EXPECT_EQ(typed(text.text, static_cast<std::size_t>(text.arrives.toUcs4().size())).toStdU32String(),
              text.arrives.toStdU32String());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedTextTest,
    ::testing::Values(TextCase{"layoutCharactersWithShift", "Hello, World! {1+1=2}", "Hello, World! {1+1=2}"},
                      TextCase{"newlineAndTab", "a\nb\tc", "a\nb\tc"},
                      TextCase{"accentedLetterNotOnTheLayout", QString::fromUtf8("café"), QString::fromUtf8("café")},
                      TextCase{"characterOutsideTheBasicPlane", QString::fromUtf8("a😀b"), QString::fromUtf8("a😀b")},
                      TextCase{"missingCharactersRepeated", QString::fromUtf8("é€é€😀é"), QString::fromUtf8("é€é€😀é")},
                      TextCase{"controlCharactersAndLoneSurrogatesAreSkipped", textWithControlsAndLoneSurrogates(),
                               "abcde"}),
    [](const auto &info) { return std::string(info.param.name); });

// Rebinding a spare keycode before a client decoded its last press would
// change what that press types. Up to the number of spare keycodes (15 on the
// default evdev US keymap) none is rebound, so even a client that reads every
// press only after the last one was typed decodes them right.
TEST_F(TextTest, MissingCharactersArriveWhenReadLate)
{
    const QString text = QString::fromUtf8("éèêëàâäôöü");
    EXPECT_EQ(typed(text, static_cast<std::size_t>(text.toUcs4().size())).toStdU32String(), text.toStdU32String());
}

// Beyond that, keycodes are rebound, but not while a client that keeps up
// with its events may still be decoding their last press. The text waits for
// that on the event loop, and what is posted after it waits behind it, a
// second such text included.
TEST_F(TextTest, MoreMissingCharactersThanSpareKeycodesArriveBeforeLaterInputWhileTheEventLoopRuns)
{
    // Pressed past the backend at the event loop's first turn: where it
    // arrives tells how much of the text was out by then. F19 is in the
    // virtual key table, so it never becomes a spare keycode.
    constexpr unsigned loopTurnKeycode = KEY_F19 + 8;
    // Ends with the test, so that a test that fails early leaves no timer to
    // fire into the tests after it.
    const QObject testScope;
    QTimer::singleShot(0, &testScope, [this] {
        Display *dpy = testDisplay.display();
        XTestFakeKeyEvent(dpy, loopTurnKeycode, True, CurrentTime);
        XTestFakeKeyEvent(dpy, loopTurnKeycode, False, CurrentTime);
        XSync(dpy, False);
    });
    const QString text = moreMissingCharactersThanSpareKeycodes();
    const Point onTheWindow{20, 20};
    ASSERT_TRUE(services->post(TextEvent{text}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, false, 0}));
    ASSERT_TRUE(services->post(TextEvent{text}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDown, onTheWindow}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseUp, onTheWindow}));

    const std::vector<DecodedPress> presses =
        window->waitUntil([](const DecodedPress &press) { return press.button != 0; });
    EXPECT_EQ(FocusedWindow::textOf(presses).toStdU32String(), (text + "a" + text).toStdU32String());
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.back().button, 1u);

    const auto loopTurn = std::find_if(presses.begin(), presses.end(),
                                       [](const DecodedPress &press) { return press.keycode == loopTurnKeycode; });
    ASSERT_NE(loopTurn, presses.end()) << "the event loop never ran before the last input arrived";
    const auto typedBefore =
        std::count_if(presses.begin(), loopTurn, [](const DecodedPress &press) { return press.character != 0; });
    EXPECT_GT(typedBefore, 0) << "nothing of the text went out within post()";
    EXPECT_LT(typedBefore, text.size()) << "the event loop waited for the whole text";
}

// What the spare keycodes can type at once goes out within post(), with
// nothing left for the event loop.
TEST_F(TextTest, TextThatNeedsNoPauseIsOutWhenPostReturns)
{
    ASSERT_TRUE(services->post(TextEvent{QString::fromUtf8("aé😀")}));
    EXPECT_EQ(postedInput().size(), 6u);
}

// The phone is gone: the keys it holds come up, and what it posted that is
// still waiting, the rest of a text included, is dropped.
TEST_F(TextTest, ReleaseAllLetsGoOfHeldKeysAndDropsWhatWaits)
{
    const QString text = moreMissingCharactersThanSpareKeycodes();
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::shift, true, 0}));
    ASSERT_TRUE(services->post(TextEvent{text}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, false, 0}));
    services->releaseAll();
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiC, true, 0}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiC, false, 0}));
    ASSERT_TRUE(services->post(TextEvent{"v"}));

    const QString arrived =
        FocusedWindow::textOf(window->waitUntil([](const DecodedPress &press) { return press.character == U'v'; }));
    ASSERT_TRUE(arrived.endsWith("cv")) << arrived.toStdString();
    const QString ofTheText = arrived.chopped(2);
    EXPECT_LT(ofTheText.size(), text.size());
    EXPECT_TRUE(text.startsWith(ofTheText)) << ofTheText.toStdString();
}

// Two phones: the end of one drops what it left waiting, the rest of its
// text under way included, and leaves the other's input to be typed whole.
TEST_F(TextTest, APhonesEndDropsOnlyWhatThatPhoneSent)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    const QString text = moreMissingCharactersThanSpareKeycodes();
    ASSERT_TRUE(services->post(TextEvent{text}, leaving));
    ASSERT_TRUE(services->post(TextEvent{"hello"}, staying));
    ASSERT_TRUE(services->post(TextEvent{"x"}, leaving));
    ASSERT_TRUE(services->post(TextEvent{text}, staying));
    services->endPhone(leaving);
    ASSERT_TRUE(services->post(TextEvent{"v"}, staying));

    const QString arrived =
        FocusedWindow::textOf(window->waitUntil([](const DecodedPress &press) { return press.character == U'v'; }));
    ASSERT_TRUE(arrived.endsWith("hello" + text + "v")) << arrived.toStdString();
    const QString ofTheLeavingPhone = arrived.chopped(text.size() + 6);
    EXPECT_LT(ofTheLeavingPhone.size(), text.size());
    EXPECT_TRUE(text.startsWith(ofTheLeavingPhone)) << ofTheLeavingPhone.toStdString();
}

// Two phones typing at once: each gets all its text, in the order it sent it.
TEST_F(TextTest, TwoPhonesTypingAtOnceEachGetAllTheirTextInOrder)
{
    const QString text = moreMissingCharactersThanSpareKeycodes();
    ASSERT_TRUE(services->post(TextEvent{text}, 1));
    ASSERT_TRUE(services->post(TextEvent{"ab"}, 2));
    ASSERT_TRUE(services->post(TextEvent{"1"}, 1));
    ASSERT_TRUE(services->post(TextEvent{text}, 2));
    ASSERT_TRUE(services->post(TextEvent{"2"}, 1));
    ASSERT_TRUE(services->post(TextEvent{"cd"}, 2));

    const auto characters = static_cast<std::size_t>(2 * text.size()) + 6;
    const QString arrived = FocusedWindow::textOf(window->waitForCharacters(characters));
    EXPECT_EQ(arrived.toStdU32String(), (text + "ab1" + text + "2cd").toStdU32String());
}

// The connection counts the failures of all its requests: one of another
// request, made before the text, is no refusal of the text's keycodes.
TEST_F(TextTest, AFailedRequestBeforeTheTextDoesNotStopIt)
{
    constexpr Window noSuchWindow = 0x7fffffff;
    XUnmapWindow(connection->display(), noSuchWindow);
    const QString text = moreMissingCharactersThanSpareKeycodes();
    EXPECT_EQ(typed(text, static_cast<std::size_t>(text.size())).toStdU32String(), text.toStdU32String());
}

// The server's keyboard mapping, but for the one batch of bindings it
// refuses, as a server out of room or guarding its mapping would.
class RefusingBinder final : public KeycodeBinder {
public:
    RefusingBinder(X11Connection &connection, int refusedBatch)
        : m_server(connection)
        , m_refusedBatch(refusedBatch)
    {
    }

    bool bind(std::span<const Binding> bindings) override
    {
        return ++m_batches != m_refusedBatch && m_server.bind(bindings);
    }

private:
    ServerKeycodeBinder m_server;
    const int m_refusedBatch;
    int m_batches = 0;
};

// What the backend tells the log while it lives.
class WarningLog {
public:
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::record); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }

    static QStringList &lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg) {
            lines().append(message);
        }
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
};

struct RefusalCase {
    const char *name;
    int refusedBatch;
    // Whether post() takes the text: only a refusal of its first batch
    // shows before it returns.
    bool accepted;
};

void PrintTo(const RefusalCase &value, std::ostream *out)
{
    *out << value.name;
}

class RefusedBindingTest : public TextTest, public ::testing::WithParamInterface<RefusalCase> {};

// A character the server gave no keycode for is not typed, and the text
// stops there: what comes out is the start of the text, and the log counts
// only that, never a text with a hole in it.
TEST_P(RefusedBindingTest, StopsTheTextWhereTheServerRefused)
{
    services.reset();
    RefusingBinder binder(*connection, GetParam().refusedBatch);
    services = std::make_unique<X11EventServices>(*connection, backendClock(), &binder);
    WarningLog log;
    WarningLog::lines().clear();
    const QString text = moreMissingCharactersThanSpareKeycodes();

    EXPECT_EQ(services->post(TextEvent{text}), GetParam().accepted);
    ASSERT_TRUE(services->post(TextEvent{"v"}));
    const QString arrived =
        FocusedWindow::textOf(window->waitUntil([](const DecodedPress &press) { return press.character == U'v'; }));
    services.reset();

    ASSERT_TRUE(arrived.endsWith("v")) << arrived.toStdString();
    const QString ofTheText = arrived.chopped(1);
    EXPECT_LT(ofTheText.size(), text.size());
    EXPECT_TRUE(text.startsWith(ofTheText)) << ofTheText.toStdString();
    EXPECT_TRUE(WarningLog::lines().contains(
        QStringLiteral("the server refused to bind spare keycodes: %1 of %2 characters typed, the rest of the text "
                       "is dropped")
            .arg(ofTheText.size())
            .arg(text.size())))
        << WarningLog::lines().join('\n').toStdString();
    // What the keycodes held before the refusal is given back with the rest,
    // or the next start would find them taken.
    for (const char32_t character : text.toStdU32String()) {
        EXPECT_TRUE(testDisplay.keycodesHolding(unicodeKeysym(character)).empty())
            << "U+" << std::hex << static_cast<unsigned>(character) << " still has a keycode";
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, RefusedBindingTest,
                         ::testing::Values(RefusalCase{"theFirst", 1, false}, RefusalCase{"aLaterOne", 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextTest, LongTextArrivesCompleteAndInOrder)
{
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QString::fromUtf8("line %1: The quick brown fox, ça va? 😀\n").arg(i);
    }
    EXPECT_EQ(typed(text, static_cast<std::size_t>(text.toUcs4().size())).toStdU32String(), text.toStdU32String());
}

TEST_F(TextTest, CapsLockDoesNotChangeTheCase)
{
    Display *dpy = testDisplay.display();
    const KeyCode capsLock = static_cast<KeyCode>(KEY_CAPSLOCK + 8);
    auto toggleCapsLock = [&] {
        XTestFakeKeyEvent(dpy, capsLock, True, CurrentTime);
        XTestFakeKeyEvent(dpy, capsLock, False, CurrentTime);
        XSync(dpy, False);
    };
    toggleCapsLock();
    const QString arrived = typed("aB", 2);
    toggleCapsLock();
    EXPECT_EQ(arrived, "aB");
}

// On a German layout @ and € sit on the third level of Q and E.
TEST_F(TextTest, ThirdLevelCharactersAreTypedWithAltGr)
{
    useLayout("de");
    const std::vector<int> level3Keys = testDisplay.keycodesHolding(XK_ISO_Level3_Shift);
    ASSERT_FALSE(level3Keys.empty());
    ASSERT_TRUE(services->post(TextEvent{QString::fromUtf8("@€z")}));
    const std::vector<DecodedPress> keys = window->waitForCharacters(3);
    EXPECT_EQ(FocusedWindow::textOf(keys), QString::fromUtf8("@€z"));

    std::vector<unsigned> characterKeycodes;
    for (const DecodedPress &key : keys) {
        if (key.character != 0) {
            characterKeycodes.push_back(key.keycode);
        }
    }
    // On a German layout the key at the US position of Y types z.
    EXPECT_EQ(characterKeycodes, (std::vector<unsigned>{KEY_Q + 8, KEY_E + 8, KEY_Y + 8}));
}

TEST_F(TextTest, TypesThroughTheLayoutSwitchedTo)
{
    useLayout("fr");
    ASSERT_TRUE(services->post(TextEvent{"aq"}));
    const std::vector<DecodedPress> keys = window->waitForCharacters(2);
    ASSERT_EQ(FocusedWindow::textOf(keys), "aq");
    EXPECT_EQ(keys.front().keycode, static_cast<unsigned>(KEY_Q + 8));
    EXPECT_EQ(keys.back().keycode, static_cast<unsigned>(KEY_A + 8));
}

TEST_F(TextTest, DestroyingTheBackendGivesSpareKeycodesBack)
{
    ASSERT_EQ(typed(QString::fromUtf8("é😀"), 2), QString::fromUtf8("é😀"));
    ASSERT_FALSE(testDisplay.keycodesHolding(XK_eacute).empty());
    services.reset();
    EXPECT_TRUE(testDisplay.keycodesHolding(XK_eacute).empty());
    EXPECT_TRUE(testDisplay.keycodesHolding(unicodeKeysym(U'😀')).empty());
}

TEST_F(TextTest, DestroyingTheBackendWhileATextWaitsGivesSpareKeycodesBack)
{
    const std::u32string text = moreMissingCharactersThanSpareKeycodes().toStdU32String();
    ASSERT_TRUE(services->post(TextEvent{moreMissingCharactersThanSpareKeycodes()}));
    ASSERT_FALSE(testDisplay.keycodesHolding(unicodeKeysym(text.front())).empty());
    ASSERT_TRUE(testDisplay.keycodesHolding(unicodeKeysym(text.back())).empty());
    services.reset();
    // Long enough for a timer left behind to fire into the destroyed backend.
    QTest::qWait(300);
    for (char32_t character : text) {
        EXPECT_TRUE(testDisplay.keycodesHolding(unicodeKeysym(character)).empty())
            << std::hex << static_cast<std::uint32_t>(character);
    }
}

} // namespace
} // namespace quillfern::platform::x11::testing
