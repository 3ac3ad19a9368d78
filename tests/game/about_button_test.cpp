#include <gtest/gtest.h>

#include "support/GameFixture.h"

// The menu's About button opens the SDK's about panel, which carries the packaged settings' links.
class AboutButtonTest : public testsupport::GameFixture {};

TEST_F(AboutButtonTest, OpensThePanelWithTheSettingsPrivacyLink) {
    startEngine("Menu");
    frame();
    EXPECT_FALSE(world().activeSelf(object("AboutPanel")));

    click("Canvas/AboutButton");
    frame();
    ASSERT_TRUE(world().activeSelf(object("AboutPanel")));
    EXPECT_EQ(text("AboutPanel/Box/AppName"), "Ring Roll");

    click("AboutPanel/Box/PrivacyButton");
    frame();
    ASSERT_EQ(device.openedLinks.size(), 1u);
    EXPECT_EQ(device.openedLinks[0].rfind("https://", 0), 0u) << device.openedLinks[0];

    click("AboutPanel/Box/CloseButton");
    frame();
    EXPECT_FALSE(world().activeSelf(object("AboutPanel")));
}
