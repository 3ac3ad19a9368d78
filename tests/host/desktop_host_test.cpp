// The desktop host as another game uses it: its own id, version and data folder, every service the SDK
// needs installed, and step() driving the clock, the ad networks, web transfers and frame sequences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/SdkStateReset.h"
#include "support/Fakes.h"
#include "tavo/SdkRuntime.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop.h"
#include "tavo/desktop/DesktopInterfManager.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/Scheduler.h"

namespace fs = std::filesystem;
using testsupport::CapturingLog;
using testsupport::TempDir;

namespace {

class DesktopHostTest : public ::testing::Test {
  protected:
    DesktopHostTest() { tavo::SdkStateReset::resetAll(); }
    ~DesktopHostTest() override { tavo::SdkStateReset::resetAll(); }

    tavo::DesktopHostOptions options() {
        tavo::DesktopHostOptions o;
        o.applicationId = "com.example.hello";
        o.version = "2.3.4";
        o.assetsDir = testsupport::sourceDir() / "assets";
        o.dataDir = data.path();
        o.log = &log;
        return o;
    }

    TempDir data;
    CapturingLog log;
};

struct BadOptions {
    const char* name;
    void (*spoil)(tavo::DesktopHostOptions&);
    bool invalidArgument;  // else a runtime_error
    const char* message;
};

TEST_F(DesktopHostTest, RefusesMissingOrMalformedOptionsWithAMessageNamingThem) {
    const BadOptions cases[] = {
        {"no id", [](tavo::DesktopHostOptions& o) { o.applicationId.clear(); }, true,
         "applicationId is required"},
        {"id with a slash", [](tavo::DesktopHostOptions& o) { o.applicationId = "../x"; }, true,
         "applicationId"},
        {"no version", [](tavo::DesktopHostOptions& o) { o.version.clear(); }, true, "version is required"},
        {"version with a blank", [](tavo::DesktopHostOptions& o) { o.version = "1 0"; }, true, "version"},
        {"no assets", [](tavo::DesktopHostOptions& o) { o.assetsDir.clear(); }, true,
         "assetsDir is required"},
        {"missing assets", [](tavo::DesktopHostOptions& o) { o.assetsDir = "/nonexistent/assets"; }, false,
         "/nonexistent/assets"},
        {"data folder under a file", [](tavo::DesktopHostOptions& o) { o.dataDir = "/dev/null/data"; }, false,
         "cannot create the data folder /dev/null/data"},
    };
    for (const BadOptions& c : cases) {
        SCOPED_TRACE(c.name);
        tavo::DesktopHostOptions o = options();
        c.spoil(o);
        try {
            tavo::DesktopHost host(o);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(c.invalidArgument) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.invalidArgument) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(tavo::platform::services().prefs, nullptr) << "a refused host installs nothing";
    }
}

TEST_F(DesktopHostTest, DefaultDataFolderIsNamedAfterTheApplication) {
    TempDir xdg;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
    {
        tavo::DesktopHostOptions o = options();
        o.dataDir.clear();
        tavo::DesktopHost host(o);
        EXPECT_EQ(host.dataDir(), xdg.path() / "com.example.hello");
        EXPECT_TRUE(fs::is_regular_file(xdg.path() / "com.example.hello" / "prefs.db"));
    }
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(DesktopHostTest, TheGameIdentifiesItselfAndStartsUp) {
    // Another game's assets: a configuration without "base_application_id", so the requests name the host's
    // id.
    TempDir assets;
    fs::copy(testsupport::sourceDir() / "assets", assets.path(), fs::copy_options::recursive);
    testsupport::writeText(assets / "data" / "gbcfg.json", R"({"appname":"Hello","channel":"official"})");
    tavo::DesktopHostOptions o = options();
    o.assetsDir = assets.path();
    tavo::DesktopHost host(o);
    EXPECT_EQ(tavo::platform::device().applicationId(), "com.example.hello");
    EXPECT_EQ(tavo::platform::device().applicationVersion(), "2.3.4");
    ASSERT_TRUE(tavo::TAVOManager::init());
    const tavo::platform::WebForm form = tavo::TAVOUtil::getWebRequestParam(std::string("official"));
    ASSERT_GE(form.size(), 2u);
    EXPECT_EQ(form[1], (std::pair<std::string, std::string>("package_name", "com.example.hello")));
    EXPECT_EQ(host.prefs().getInt("appruncount", 0), 1);
    EXPECT_EQ(tavo::TAVOManager::appname(), std::optional<std::string>("Hello"));
}

TEST_F(DesktopHostTest, StepDrivesTheSandboxNetworksOnGameTime) {
    tavo::DesktopHostOptions o = options();
    o.adSandbox.loadLatencySeconds = 1.0;
    tavo::DesktopHost host(o);
    ASSERT_TRUE(tavo::TAVOManager::init());
    tavo::TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr);
    EXPECT_FALSE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
    for (int i = 0; i < 30; ++i) host.step(1.0 / 60);  // half a second of game time
    EXPECT_FALSE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
    for (int i = 0; i < 60; ++i) host.step(1.0 / 60);
    EXPECT_TRUE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
    EXPECT_NEAR(host.time(), 1.5, 1e-9);
}

tavo::platform::FrameSequence countFrames(int* frames) {
    for (;;) {
        ++*frames;
        co_await tavo::platform::nextFrame();
    }
}

TEST_F(DesktopHostTest, FrameSequencesRunOnTheHostsSchedulerAndTheRemoteRefreshEnds) {
    tavo::DesktopHost host(options());
    int frames = 0;
    host.scheduler().start(countFrames(&frames));
    for (int i = 0; i < 5; ++i) host.step(0.016);
    EXPECT_EQ(frames, 6);

    ASSERT_TRUE(tavo::TAVOManager::init());
    const tavo::platform::SequenceId refresh =
        host.scheduler().start(tavo::TAVOManager::updateRemoteConfig());
    // The packaged server address lies under ".example": the request fails at name resolution.
    for (int i = 0; i < 2000 && host.scheduler().running(refresh); ++i) {
        host.step(0.016);
        host.web().wait(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(host.scheduler().running(refresh));
}

TEST_F(DesktopHostTest, PutsBackTheServicesItReplaced) {
    const tavo::platform::Services before = tavo::platform::services();
    {
        tavo::DesktopHost host(options());
        EXPECT_NE(tavo::platform::services().scheduler, nullptr);
        EXPECT_NE(tavo::platform::services().objects, nullptr);
        EXPECT_NE(tavo::platform::services().web, nullptr);
    }
    EXPECT_EQ(tavo::platform::services().prefs, before.prefs);
    EXPECT_EQ(tavo::platform::services().scheduler, before.scheduler);
}

// The names of the events a host's native component kept.
std::vector<std::string> eventNames(tavo::DesktopHost& host) {
    std::vector<std::string> names;
    for (const tavo::platform::StoredEvent& e : host.events().list()) names.push_back(e.name);
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DesktopHostTest, AHostAfterAnEndedOneStartsACleanRunOnItsOwnServices) {
    TempDir secondData;
    {
        tavo::DesktopHost first(options());
        ASSERT_TRUE(tavo::TAVOManager::init());
        tavo::TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr);
        for (int i = 0; i < 120; ++i) first.step(1.0 / 60);
        ASSERT_TRUE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
        tavo::TAVOManager::levelStart({}, "1", 1, {});
    }
    EXPECT_EQ(tavo::SdkRuntime::current(), nullptr);
    EXPECT_FALSE(tavo::TAVOManager::ifInit()) << "the SDK's state ended with its host";

    tavo::DesktopHostOptions o = options();
    o.dataDir = secondData.path();
    tavo::DesktopHost second(o);
    ASSERT_TRUE(tavo::TAVOManager::init()) << "the second run starts up as a new process does";
    EXPECT_EQ(tavo::TAVOUtil::AppRunCount(), 1) << "its own data folder";
    EXPECT_TRUE(fs::exists(secondData / "prefs.db"));

    // Events reach the second host's native component and its store, not the first one's.
    tavo::EventParams params{{"where", "menu"}};
    tavo::TAVOReport::reportEvent("second_run_event", &params);
    EXPECT_TRUE(contains(eventNames(second), "second_run_event"));

    // Ad questions go to the second host's networks: nothing loaded is left of the first run, a load is a
    // request of the second host's sandbox, answered as it steps.
    EXPECT_FALSE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
    tavo::TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr);
    for (int i = 0; i < 120; ++i) second.step(1.0 / 60);
    EXPECT_TRUE(tavo::TAVOManager::isLoadAdvertment("levelend_it"));
    EXPECT_EQ(tavo::TAVOManager::getLevelDuration("1"), "0") << "no level start of the first run";
}

TEST_F(DesktopHostTest, ASecondHostWhileOneRunsIsRefusedAndTheFirstGoesOn) {
    tavo::DesktopHost first(options());
    ASSERT_TRUE(tavo::TAVOManager::init());
    TempDir otherData;
    tavo::DesktopHostOptions o = options();
    o.dataDir = otherData / "second";
    try {
        tavo::DesktopHost second(o);
        ADD_FAILURE() << "a second host was accepted";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("one host at a time"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(otherData / "second")) << "the refused host opened nothing";

    // The first host's run is untouched.
    EXPECT_TRUE(tavo::TAVOManager::ifInit());
    tavo::TAVOReport::reportEvent("after_the_refusal", nullptr);
    EXPECT_TRUE(contains(eventNames(first), "after_the_refusal"));
    EXPECT_EQ(tavo::platform::services().prefs, &first.prefs());
}

TEST_F(DesktopHostTest, AnotherHostOfTheSdkIsRefusedWhileADesktopHostRuns) {
    tavo::DesktopHost host(options());
    CapturingLog otherLog;
    tavo::platform::Services services;
    services.log = &otherLog;
    EXPECT_THROW(tavo::SdkRuntime other(services), std::logic_error);
    EXPECT_EQ(tavo::platform::services().log, &log) << "the host's services stay installed";
}

}  // namespace
