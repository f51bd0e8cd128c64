#include "platform/linux/xkb/MediaKeys.h"

#include <gtest/gtest.h>

namespace quillfern::platform::xkb {
namespace {

using control::MediaKey;

struct MediaKeyRow {
    const char *name;
    MediaKey key;
    xkb_keysym_t keysym;
    std::uint16_t evdevCode;
};

// Both backends read the same row: the X11 one presses the keysym, the
// uinput one the kernel's key.
const MediaKeyRow protocolMediaKeys[] = {
    {"soundUp", MediaKey::soundUp, XKB_KEY_XF86AudioRaiseVolume, KEY_VOLUMEUP},
    {"soundDown", MediaKey::soundDown, XKB_KEY_XF86AudioLowerVolume, KEY_VOLUMEDOWN},
    {"brightnessUp", MediaKey::brightnessUp, XKB_KEY_XF86MonBrightnessUp, KEY_BRIGHTNESSUP},
    {"brightnessDown", MediaKey::brightnessDown, XKB_KEY_XF86MonBrightnessDown, KEY_BRIGHTNESSDOWN},
    {"play", MediaKey::play, XKB_KEY_XF86AudioPlay, KEY_PLAYPAUSE},
    {"next", MediaKey::next, XKB_KEY_XF86AudioNext, KEY_NEXTSONG},
    {"previous", MediaKey::previous, XKB_KEY_XF86AudioPrev, KEY_PREVIOUSSONG},
};

TEST(MediaKeysTest, EveryMediaKeyOfTheProtocolHasOneRowWithItsKeysymAndKernelKey)
{
    ASSERT_EQ(mediaKeys.size(), std::size(protocolMediaKeys));
    for (const MediaKeyRow &expected : protocolMediaKeys) {
        const std::optional<std::size_t> index = mediaKeyIndex(expected.key);
        ASSERT_TRUE(index.has_value()) << expected.name;
        EXPECT_EQ(mediaKeys[*index].key, expected.key) << expected.name;
        EXPECT_EQ(mediaKeys[*index].keysym, expected.keysym) << expected.name;
        EXPECT_EQ(mediaKeys[*index].evdevCode, expected.evdevCode) << expected.name;
    }
}

// The phone's platform numbers its media keys with gaps: the numbers between
// are no keys at all.
TEST(MediaKeysTest, NumbersThatNameNoMediaKeyHaveNoRow)
{
    for (unsigned number : {4U, 15U, 19U, 255U}) {
        EXPECT_EQ(mediaKeyIndex(static_cast<MediaKey>(number)), std::nullopt) << "number " << number;
    }
}

} // namespace
} // namespace quillfern::platform::xkb
