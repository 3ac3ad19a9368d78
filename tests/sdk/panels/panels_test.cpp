// The about and share panels driven through the engine: the packaged template, clicks through the
// button path (pointer pressed and released inside a button's rect), and the calls that reach the native
// component and the device.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/SdkStateReset.h"
#include "support/SdkFixture.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TavoAbout.h"
#include "tavo/TavoPanels.h"
#include "tavo/TavoShare.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/ScriptedInput.h"
#include "tavo/platform/engine/StubPhysics.h"

using tavo::TavoAbout;
using tavo::TavoShare;
using tavo::platform::NativeArgs;
using tavo::platform::OptString;
using tavo::platform::SceneObject;
using Lines = std::vector<std::string>;

namespace {

const std::string kManager = "TAVOMSG TAVOManager adver ";
const std::string kAbout = "TAVOMSG TavoAbout adver ";
constexpr const char* kFeedbackAddress = "help@panels.test";

// A scene with the packaged about panel and a menu button beside it.
constexpr const char* kPanelScene = R"({"objects": [
  {"name": "Menu", "button": {"rect": [0, 0.9, 0.2, 0.1]}},
  {"name": "AboutPanel", "template": "templates/AboutPanel"}
]})";

// What the game's menu does with the panel: a button that shows it, and a behaviour holding the panel that
// gives it the share texts and links of the settings when it is created.
constexpr const char* kMenuScene = R"({"objects": [
  {"name": "Menu", "behaviours": [{"type": "MenuStandIn", "about": "AboutPanel"}]},
  {"name": "AboutButton", "button": {"rect": [0, 0.9, 0.2, 0.1],
    "onClick": [{"object": "AboutPanel", "call": "TavoAbout.show"}]}},
  {"name": "AboutPanel", "template": "templates/AboutPanel"}
]})";

class MenuStandIn : public tavo::platform::Behaviour {
  public:
    tavo::platform::Ref<TavoAbout> about;
    void awake() override {
        const tavo::TAVOSettings::Values& s = tavo::TAVOSettings::current();
        about->setAboutParam(s.shareSubject, s.shareBody, s.privacyLink, std::nullopt);
    }
};

class PanelTest : public testsupport::SdkFixture {
  protected:
    PanelTest() {
        tavo::registerPanelBehaviours(registry);
        registry.add<MenuStandIn>("MenuStandIn").field("about", &MenuStandIn::about);
        writeResource(
            "localizations/tavostring.txt",
            "appname|Panel App|面板应用\nPrivacy|Privacy Policy|隐私政策\nFeedback|Feedback|意见反馈\n");
        writeResource("localizations/string.txt", "appname|Ring Roll|滚环迷宫\n");
        std::filesystem::create_directories(assets / "scenes");
        std::filesystem::create_directories(assets / "templates");
        std::filesystem::copy_file(testsupport::sourceDir() / "assets/templates/AboutPanel.json",
                                   assets / "templates/AboutPanel.json");
        tavo::TAVOSettings::Values settings;
        settings.feedbackAddress = kFeedbackAddress;
        settings.privacyLink = "https://example.com/privacy";
        settings.shareSubject = "Play Ring Roll";
        settings.shareBody = "https://example.com/ringroll";
        tavo::TAVOSettings::set(settings);
        device.version = "2.3.4";

        tavo::platform::EngineConfig config;
        config.assetsDir = assets.path();
        engine = std::make_unique<tavo::platform::Engine>(config, registry, &log, &clock, &physics);
        engine->setInputSource(&input);
    }

    tavo::platform::World& world() { return engine->world(); }

    void loadScene(const char* json) {
        testsupport::writeText(assets / "scenes/Panels.json", json);
        ASSERT_TRUE(engine->loadScene("Panels")) << ::testing::PrintToString(log.texts());
    }
    SceneObject object(const std::string& path) {
        const SceneObject o = world().find(path);
        EXPECT_FALSE(o.isNull()) << path;
        return o;
    }
    TavoAbout& about() { return *world().get<TavoAbout>(object("AboutPanel")); }
    TavoShare& share() { return *world().get<TavoShare>(object("AboutPanel/Box/ShareButton")); }
    std::string text(const std::string& path) {
        return world().get<tavo::platform::TextWidget>(object(path))->text();
    }

    void frame() {
        clock.advanceSeconds(0.02);
        engine->frame();
    }
    // Presses the pointer at a viewport point, lets go there in the next frame.
    void clickAt(float x, float y) {
        const tavo::platform::Vec3 at = world().camera().viewportToScreen(tavo::platform::Vec3{x, y, 0});
        input.press(at.x, at.y);
        frame();
        input.release(at.x, at.y);
        frame();
    }
    // The same on the centre of the object's button.
    void click(const std::string& path) {
        const tavo::platform::Button* b = world().get<tavo::platform::Button>(object(path));
        ASSERT_NE(b, nullptr) << path;
        clickAt(b->rect.x + b->rect.w / 2, b->rect.y + b->rect.h / 2);
    }
    void showPanel() {
        about().show();
        frame();
    }

    std::vector<testsupport::NativeCall> callsOf(const std::string& method) const {
        std::vector<testsupport::NativeCall> out;
        for (const auto& c : bridge.calls)
            if (c.method == method) out.push_back(c);
        return out;
    }
    std::vector<NativeArgs> argsOf(const std::string& method) const {
        std::vector<NativeArgs> out;
        for (const auto& c : callsOf(method)) out.push_back(c.args);
        return out;
    }

    tavo::platform::BehaviourRegistry registry;
    tavo::platform::StubPhysics physics;
    tavo::platform::ScriptedInput input;
    std::unique_ptr<tavo::platform::Engine> engine;
};

NativeArgs shareArgs(const std::string& subject, const std::string& body) {
    return {std::monostate{}, subject, body};
}

}  // namespace

// The packaged template as the menu uses it: hidden when the scene loads, given the settings' texts, shown
// by a button, filled in when first shown, and every button works through the engine's pointer path.
// Closing hides the panel only, and its buttons work again the next time it is shown.
TEST_F(PanelTest, TemplateShowsFillsAndClicksThroughTheButtonPath) {
    loadScene(kMenuScene);
    EXPECT_FALSE(world().activeSelf(object("AboutPanel")));
    EXPECT_EQ(text("AboutPanel/Box/AppName"), "");  // nothing filled while never shown

    frame();
    click("AboutButton");
    EXPECT_TRUE(world().activeSelf(object("AboutPanel")));
    EXPECT_EQ(text("AboutPanel/Box/AppName"), "Ring Roll");
    EXPECT_EQ(text("AboutPanel/Box/AppVersion"), "2.3.4");
    EXPECT_EQ(text("AboutPanel/Box/PrivacyButton"), "Privacy Policy");
    EXPECT_EQ(text("AboutPanel/Box/FeedbackButton"), "Feedback");
    EXPECT_EQ(text("AboutPanel/Box/ShareButton"), "Share");
    EXPECT_EQ(text("AboutPanel/Box/CloseButton"), "Close");

    click("AboutPanel/Box/ShareButton");
    click("AboutPanel/Box/PrivacyButton");
    click("AboutPanel/Box/FeedbackButton");
    clickAt(0.12f, 0.75f);  // the panel's own area, beside its buttons, swallows the press
    EXPECT_TRUE(world().activeSelf(object("AboutPanel")));
    EXPECT_EQ(argsOf("shareString"),
              (std::vector<NativeArgs>{shareArgs("Play Ring Roll", "https://example.com/ringroll")}));
    EXPECT_EQ(device.openedLinks, (Lines{"https://example.com/privacy"}));
    EXPECT_EQ(argsOf("mailString"),
              (std::vector<NativeArgs>{{std::monostate{}, std::string(kFeedbackAddress), "Feedback", ""}}));
    EXPECT_EQ(callsOf("mailString").at(0).className, "com.quillet.dorvel.QLTInterfManager");
    EXPECT_EQ(log.withPrefix(kManager), (Lines{kManager + "shareString subject Play Ring Roll body "
                                                          "https://example.com/ringroll",
                                               kManager + "mailString subject Feedback body "}));

    click("AboutPanel/Box/CloseButton");
    EXPECT_FALSE(world().activeSelf(object("AboutPanel")));
    EXPECT_TRUE(world().activeSelf(object("Menu")));
    EXPECT_TRUE(world().activeSelf(object("AboutPanel/Box")));
    EXPECT_TRUE(world().activeSelf(object("AboutPanel/Box/PrivacyButton")));
    click("AboutPanel/Box/PrivacyButton");  // hidden: not clickable
    EXPECT_EQ(device.openedLinks.size(), 1u);

    click("AboutButton");
    click("AboutPanel/Box/PrivacyButton");
    click("AboutPanel/Box/ShareButton");
    EXPECT_EQ(device.openedLinks.size(), 2u);
    EXPECT_EQ(callsOf("shareString").size(), 2u);  // connected once: one call per press
    clickAt(0.5f, 0.1f);                           // a press outside the panel, on its backdrop, closes it
    EXPECT_FALSE(world().activeSelf(object("AboutPanel")));
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
}

// Share before any texts: an empty subject and body reach the native component.
TEST_F(PanelTest, ShareBeforeAnyTextsSharesNothing) {
    loadScene(kPanelScene);
    showPanel();
    click("AboutPanel/Box/ShareButton");
    EXPECT_EQ(argsOf("shareString"), (std::vector<NativeArgs>{shareArgs("", "")}));
    EXPECT_EQ(log.withPrefix(kManager), (Lines{kManager + "shareString subject  body "}));
}

// A subject without a body; then a call without a subject hides the share button and keeps the privacy
// link; a later subject reaches the share button but does not show it again.
TEST_F(PanelTest, SetAboutParamSequence) {
    loadScene(kPanelScene);
    const SceneObject shareButton = object("AboutPanel/Box/ShareButton");

    about().setAboutParam("Subject only", std::nullopt, "https://example.com/privacy", std::nullopt);
    EXPECT_EQ(share().shareSubject(), OptString("Subject only"));
    EXPECT_EQ(share().shareBody(), std::nullopt);
    showPanel();
    click("AboutPanel/Box/ShareButton");
    EXPECT_EQ(argsOf("shareString"), (std::vector<NativeArgs>{shareArgs("Subject only", "")}));

    about().setAboutParam(std::nullopt, "ignored body", std::nullopt, "https://example.com/bbs");
    EXPECT_FALSE(world().activeSelf(shareButton));
    EXPECT_TRUE(world().activeSelf(object("AboutPanel")));
    EXPECT_EQ(about().privacy(), OptString("https://example.com/privacy"));
    EXPECT_EQ(about().bbs(), OptString("https://example.com/bbs"));
    EXPECT_EQ(share().shareSubject(), OptString("Subject only"));
    click("AboutPanel/Box/PrivacyButton");
    EXPECT_EQ(device.openedLinks, (Lines{"https://example.com/privacy"}));

    about().setAboutParam("New", "Body", "https://example.com/new", std::nullopt);
    EXPECT_EQ(share().shareSubject(), OptString("New"));
    EXPECT_EQ(share().shareBody(), OptString("Body"));
    EXPECT_EQ(about().privacy(), OptString("https://example.com/new"));
    EXPECT_EQ(about().bbs(), OptString("https://example.com/bbs"));
    EXPECT_FALSE(world().activeSelf(shareButton));
    click("AboutPanel/Box/ShareButton");
    EXPECT_EQ(callsOf("shareString").size(), 1u);  // still hidden
}

// The privacy button opens only a link the device accepts, and does nothing while there is none.
TEST_F(PanelTest, PrivacyButtonOpensOnlyALink) {
    struct Case {
        OptString link;
        Lines opened;
        Lines errors;
    };
    const Case cases[] = {
        {std::nullopt, {}, {}},
        {"", {}, {}},
        {"javascript:alert(1)",
         {},
         {kAbout + "privacy link not opened, not a web, mail or store link: javascript:alert(1)"}},
        {"file:///etc/passwd",
         {},
         {kAbout + "privacy link not opened, not a web, mail or store link: file:///etc/passwd"}},
        {"https://example.com/\nTAVOMSG forged line",
         {},
         {kAbout + "privacy link not opened, not a web, mail or store link: https://example.com/\\x0aTAVOMSG "
                   "forged line"}},
        {"https://example.com/privacy", {"https://example.com/privacy"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.value_or("(none)"));
        log.clear();
        device.openedLinks.clear();
        loadScene(kPanelScene);
        if (c.link) about().setAboutParam("S", "B", c.link, std::nullopt);
        showPanel();
        click("AboutPanel/Box/PrivacyButton");
        EXPECT_EQ(device.openedLinks, c.opened);
        EXPECT_EQ(log.errors(), c.errors);
    }
}

// The feedback mail's subject follows the device's language, as does the caption.
TEST_F(PanelTest, FeedbackSubjectFollowsTheDeviceLanguage) {
    const std::pair<tavo::platform::SystemLanguage, std::string> cases[] = {
        {tavo::platform::SystemLanguage::English, "Feedback"},
        {tavo::platform::SystemLanguage::ChineseSimplified, "意见反馈"},
    };
    for (const auto& [language, subject] : cases) {
        SCOPED_TRACE(subject);
        tavo::SdkStateReset::resetAll();
        tavo::TAVOSettings::Values settings;
        settings.feedbackAddress = kFeedbackAddress;
        tavo::TAVOSettings::set(settings);
        bridge.calls.clear();
        device.language = language;
        loadScene(kPanelScene);
        showPanel();
        EXPECT_EQ(text("AboutPanel/Box/FeedbackButton"), subject);
        click("AboutPanel/Box/FeedbackButton");
        EXPECT_EQ(argsOf("mailString"),
                  (std::vector<NativeArgs>{{std::monostate{}, std::string(kFeedbackAddress), subject, ""}}));
    }
}

// A panel whose buttons live outside it: once the panel has left the scene its handlers are off the
// buttons, so a press calls nothing (and never into the destroyed panel).
TEST_F(PanelTest, ButtonsOutlivingThePanelNoLongerCallIt) {
    loadScene(R"({"objects": [
      {"name": "Panel", "text": {"text": ""}, "behaviours": [{"type": "TavoAbout",
        "shareButton": "Share", "privacyButton": "Privacy", "feedbackButton": "Feedback", "closeButton": "Close",
        "appNameText": "Panel", "appVersionText": "Panel"}]},
      {"name": "Share", "button": {"rect": [0, 0.8, 1, 0.1]}, "behaviours": [{"type": "TavoShare"}]},
      {"name": "Privacy", "button": {"rect": [0, 0.6, 1, 0.1]}, "text": {"text": "?"}},
      {"name": "Feedback", "button": {"rect": [0, 0.4, 1, 0.1]}, "text": {"text": "?"}},
      {"name": "Close", "button": {"rect": [0, 0.2, 1, 0.1]}}
    ]})");
    world()
        .get<TavoAbout>(object("Panel"))
        ->setAboutParam("S", "B", "https://example.com/privacy", std::nullopt);
    frame();
    click("Privacy");
    EXPECT_EQ(device.openedLinks.size(), 1u);

    world().destroy(object("Panel"));
    frame();
    ASSERT_FALSE(world().exists(world().find("Panel")));
    for (const char* name : {"Privacy", "Feedback", "Close"}) {
        EXPECT_EQ(world().get<tavo::platform::Button>(object(name))->onClick.size(), 0u) << name;
        click(name);
    }
    click("Share");  // the share button keeps its own TavoShare
    EXPECT_EQ(device.openedLinks.size(), 1u);
    EXPECT_TRUE(callsOf("mailString").empty());
    EXPECT_EQ(argsOf("shareString"), (std::vector<NativeArgs>{shareArgs("S", "B")}));
}

// A panel whose scene left its objects out: each step it cannot take is an error line, the rest still runs.
TEST_F(PanelTest, MissingObjectsAreErrorLines) {
    loadScene(R"({"objects": [
      {"name": "Panel", "behaviours": [{"type": "TavoAbout", "closeButton": "Close"}]},
      {"name": "Close", "button": {"rect": [0, 0, 1, 1]}},
      {"name": "Lonely", "button": {"rect": [0, 0, 0.1, 0.1]}, "behaviours": [{"type": "TavoShare"}]},
      {"name": "Plain", "behaviours": [{"type": "TavoShare"}]}
    ]})");
    TavoAbout& panel = *world().get<TavoAbout>(object("Panel"));
    panel.setAboutParam("S", "B", std::nullopt, std::nullopt);
    panel.setAboutParam(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    panel.onPrivacyClicked();
    EXPECT_EQ(log.errors(), (Lines{kAbout + "appNameText is not set, no application name shown",
                                   kAbout + "appVersionText is not set, no version shown",
                                   kAbout + "privacyButton is not set, no caption shown",
                                   kAbout + "feedbackButton is not set, no caption shown",
                                   kAbout + "privacyButton is not set, its handler is not connected",
                                   kAbout + "feedbackButton is not set, its handler is not connected",
                                   "TAVOMSG TavoShare adver no button on \"Plain\", share not connected",
                                   kAbout + "shareButton is not set, share texts not set",
                                   kAbout + "shareButton is not set, nothing to hide"}));
    EXPECT_TRUE(world().get<TavoShare>(object("Lonely"))->connected());
    frame();
    click("Close");
    EXPECT_FALSE(world().activeSelf(object("Panel")));
}
