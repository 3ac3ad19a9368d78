#include <gtest/gtest.h>

#include "GameSettings.h"
#include "support/GameFixture.h"
#include "tavo/TavoShare.h"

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

// In Chinese the share texts and the panel's own captions come from the text table too; the share body ends
// with the game's store link.
TEST_F(AboutButtonTest, ShareTextsAndCaptionsFollowTheLanguage) {
    device.language = tavo::platform::SystemLanguage::Chinese;
    startEngine("Menu");
    frame();
    click("Canvas/AboutButton");
    frame();
    const auto* share = world().get<tavo::TavoShare>(object("AboutPanel/Box/ShareButton"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->shareSubject().value_or(""), "滚环迷宫");
    const std::string body = share->shareBody().value_or("");
    EXPECT_EQ(body.rfind("转动迷宫", 0), 0u) << body;
    const std::string link = game::GameSettings::load().shareLink;
    EXPECT_EQ(body.substr(body.size() - link.size()), link);
    EXPECT_EQ(text("AboutPanel/Box/ShareButton"), "分享");
    EXPECT_EQ(text("AboutPanel/Box/CloseButton"), "关闭");
    EXPECT_EQ(text("Canvas/MoreButton"), "更多游戏");
    EXPECT_EQ(text("Canvas/AboutButton"), "关于");
}
