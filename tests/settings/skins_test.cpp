/*
 * Checks two exact-match lookups: a skin name to the colour of its text, and the stored
 * close-button text to a behaviour.
 */
#include "settings/skins.h"

#include "text/gbk.h"

#include <gtest/gtest.h>

namespace tidelark {
namespace {

TEST(Skins, SixNamesWithTheirTextColour) {
    for (const char* name : {"白黑", "白绿", "橙黄", "白蓝", "白紫"}) {
        EXPECT_TRUE(isSkinName(gbk(name))) << name;
        EXPECT_EQ(skinTextColourFor(gbk(name)), gbk("白色")) << name;
    }
    EXPECT_TRUE(isSkinName(gbk("绿白青")));
    EXPECT_EQ(skinTextColourFor(gbk("绿白青")), gbk("黑色"));
    // Reversed, partial, empty or space-padded names are not skins and give no colour.
    for (const char* other : {"", "蓝白", "白", "白黑 "}) {
        EXPECT_FALSE(isSkinName(gbk(other))) << other;
        EXPECT_EQ(skinTextColourFor(gbk(other)), "") << other;
    }
}

TEST(Skins, CloseButtonBehaviour) {
    EXPECT_EQ(closeBehaviourFor("1"), CloseBehaviour::HideOnly);
    EXPECT_EQ(closeBehaviourFor("2"), CloseBehaviour::HideAndExit);
    // Nothing stored: as the settings window shows it, the panel only hides.
    EXPECT_EQ(closeBehaviourFor(""), CloseBehaviour::HideOnly);
    EXPECT_EQ(closeBehaviourFor("3"), CloseBehaviour::Nothing);
    // Any text but "1", "2" or the empty one, even "1" with a trailing space, means Nothing.
    EXPECT_EQ(closeBehaviourFor("1 "), CloseBehaviour::Nothing);
}

} // namespace
} // namespace tidelark
