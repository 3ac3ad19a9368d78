// The SDK's remote configuration refresh against a scripted web client: the form, the log lines, the order
// of apply, store and native call, what each kind of failure leaves behind, the channel carried into the ad
// refresh and the next start; the download operation; and, against a real client and a server that never
// answers, frames that go on while the refresh waits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/RemoteFixture.h"
#include "support/WebFixture.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"

namespace {

using tavo::AdvertManager;
using tavo::TAVOManager;
using tavo::TAVOUtil;
using testsupport::adEntry;
using testsupport::FakeWebClient;
using testsupport::livePlacements;
using testsupport::placeEntry;
using testsupport::WebAnswer;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string DID = "0123456789abcdef0123456789abcdef";  // the fake device's id
// The channel and package are the ones the first request already sends, so applying this text
// changes the app name from "Ring" to "Remote" and leaves the form of the following ad request as
// it was.
const std::string GB_REMOTE =
    R"({"appname":"Remote","channel":"official","base_application_id":"com.quillet.ringroll"})";
// Its single placement has another name than the packaged levelend_it, so the list of live
// placements tells at once which ad configuration is in force.
const std::string AD_REMOTE = R"({"vendorList":[{"name":"Admob","appid":"ca-app-pub-1"}],"placeList":[)" +
                              placeEntry("remote_it", "Interstitial", {adEntry("Admob", "ca-2")}) + "]}";

tavo::platform::WebForm form(const std::string& package, const std::string& channel) {
    return {{"did", DID}, {"package_name", package}, {"channel", channel}, {"os", "Android"}};
}

// The system name is sent but not logged. The "TAVOMSG " prefix is left out because refreshLines()
// gives its lines without it; a test that reads log.texts() has to put it back.
std::string formLine(const std::string& package, const std::string& channel) {
    return "TAVOUtil getWebRequestParam did " + DID + " package_name " + package + " channel " + channel;
}

// Equal, or, for an expected line ending in "*", beginning with the text before it.
bool sameLines(const Lines& expected, const Lines& actual) {
    // A missing or an extra line fails the comparison here, which also keeps the index into the
    // actual lines within range below.
    if (expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& e = expected[i];
        // back() on an empty string is undefined, hence the test for empty first. For "refused: *"
        // the star is cut off and the actual line has to begin with "refused: ".
        if (!e.empty() && e.back() == '*') {
            if (!actual[i].starts_with(e.substr(0, e.size() - 1))) return false;
        } else if (e != actual[i]) {
            return false;
        }
    }
    return true;
}

// Meant for failure messages: the leading line break puts each log line on a row of its own under
// the assertion's text, and an empty list adds nothing.
std::string joined(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) out += "\n  " + l;
    return out;
}

class RemoteConfigTest : public testsupport::RemoteFixture {};

TEST_F(RemoteConfigTest, FirstRefreshOnANewDeviceAppliesStoresTellsAndRebuildsInThatOrder) {
    web.script("GetGBConfig", WebAnswer::ok(GB_REMOTE));
    web.script("GetADConfig", WebAnswer::ok(AD_REMOTE));
    startSdk();
    ASSERT_EQ(livePlacements(), "levelend_it");

    ASSERT_TRUE(runRefresh());

    const auto official = form("com.quillet.ringroll", "official");
    EXPECT_EQ(web.sent,
              (std::vector<FakeWebClient::Sent>{{"POST", GB_URL, official}, {"POST", AD_URL, official}}));
    EXPECT_EQ(
        refreshLines(),
        (Lines{formLine("com.quillet.ringroll", "official"),
               std::string("TAVOManager adver updateRemoteConfig ") + GB_URL,
               "TAVOManager adver get remote config " + GB_REMOTE,
               "TAVOManager adver read gbcfg " + GB_REMOTE, formLine("com.quillet.ringroll", "official"),
               std::string("AdvertManager updateRemoteConfig ") + AD_URL,
               "AdvertManager get remote config " + AD_REMOTE,
               "AdvertManager initVendor source Admob appId ca-app-pub-1 notinit False"}));
    // Applied before it is stored, stored before the native side hears of it; the ad text is stored once the
    // placements have been rebuilt from it.
    EXPECT_EQ(trace, (Lines{"store gbconfig (appname Remote)", "native setGBConfig (gbconfig stored: yes)",
                            "store adconfig (remote_it)"}));
    ASSERT_EQ(native.calls.size(), 1u);
    EXPECT_EQ(native.calls[0].args, (tavo::platform::NativeArgs{std::monostate{}, GB_REMOTE}));
    EXPECT_EQ(store.getString("gbconfig", std::nullopt), GB_REMOTE);
    EXPECT_EQ(store.getString("adconfig", std::nullopt), AD_REMOTE);
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Remote"));
    EXPECT_EQ(livePlacements(), "remote_it");
    ASSERT_NE(AdvertManager::Instance()->bkplacementList(), nullptr);
    EXPECT_NE(AdvertManager::Instance()->bkplacementList()->find("levelend_it"), nullptr);
    EXPECT_TRUE(refreshErrors().empty()) << joined(refreshErrors());
}

// Both texts are put in the store before the start, so the SDK comes up on them and the answers
// then match what is stored, character for character.
TEST_F(RemoteConfigTest, TheStoredTextAgainIsSameWithLocalAndNothingIsRebuiltButOneChangedLetterIsNew) {
    const std::string gb = R"({"appname":"Stored","channel":"official"})";
    const std::string ad = R"({"vendorList":[],"placeList":[)" + placeEntry("stored_it", "Banner", {}) + "]}";
    store.setString("gbconfig", gb);
    store.setString("adconfig", ad);
    web.script("GetGBConfig", WebAnswer::ok(gb));
    web.script("GetADConfig", WebAnswer::ok(ad));
    startSdk();
    // The address is kept to compare after the refresh: the same object in place, together with a
    // backup list that is still null, shows that no rebuild took place.
    const tavo::AdvertPlacement* before = AdvertManager::Instance()->getPlacement(std::string("stored_it"));
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(runRefresh());

    EXPECT_EQ(refreshLines(), (Lines{formLine("com.quillet.ringroll", "official"),
                                     std::string("TAVOManager adver updateRemoteConfig ") + GB_URL,
                                     "TAVOManager adver get remote config same with local",
                                     formLine("com.quillet.ringroll", "official"),
                                     std::string("AdvertManager updateRemoteConfig ") + AD_URL,
                                     "AdvertManager get remote config same with local"}));
    // With equal texts there is neither a write to the store nor a native call. The trace is not
    // cleared afterwards, so the later check on it sees just the second refresh.
    EXPECT_TRUE(trace.empty()) << joined(trace);
    EXPECT_TRUE(native.calls.empty());
    EXPECT_EQ(AdvertManager::Instance()->getPlacement(std::string("stored_it")), before);
    EXPECT_EQ(AdvertManager::Instance()->bkplacementList(), nullptr);

    // The comparison is exact: a letter in another case is a new text.
    const std::string gbChanged = R"({"appname":"stored","channel":"official"})";
    // Only "Stored" became "stored". That is enough to run the whole path of apply, store and
    // native call again, while the trace gains no entry for the ad configuration.
    web.script("GetGBConfig", WebAnswer::ok(gbChanged));
    ASSERT_TRUE(runRefresh());
    EXPECT_EQ(trace, (Lines{"store gbconfig (appname stored)", "native setGBConfig (gbconfig stored: yes)"}));
    EXPECT_EQ(store.getString("gbconfig", std::nullopt), gbChanged);
}

// What each way of failing leaves behind. The ad refresh runs after every game-configuration outcome but
// one: an answer that is not a JSON object stops the refresh there.
TEST_F(RemoteConfigTest, EachFailureIsOneErrorLineAndLeavesTheStoredTextsAsTheyWere) {
    // The two stored flags stand for more than the store: gbStored also decides the native call
    // and the app name expected, and adStored decides which placement should be live.
    struct Case {
        const char* name;
        WebAnswer gb;
        WebAnswer ad;
        Lines errors;  // a trailing "*" matches the rest of the line
        bool adRequested;
        bool gbStored;
        bool adStored;
    };
    // The star stands for the text after the colon, which differs with the answer and is not
    // pinned down here.
    const std::string refused = "TAVOManager adver get remote config refused, not a JSON object: *";
    // The two halves succeed or fail separately. After a 404 for the game configuration a good ad
    // configuration is still stored, and a refused ad configuration does not undo a game
    // configuration that was already stored.
    const std::vector<Case> cases{
        {"no connection",
         WebAnswer::transport("Couldn't connect to server"),
         WebAnswer::transport("Couldn't connect to server"),
         {"TAVOManager adver get remote config netRequest error Couldn't connect to server",
          "AdvertManager get remote config netRequest error Couldn't connect to server"},
         true,
         false,
         false},
        {"404, then a good ad configuration",
         WebAnswer::http(404, "HTTP/1.1 404 Not Found", "no such file"),
         WebAnswer::ok(AD_REMOTE),
         {"TAVOManager adver get remote config netRequest error HTTP/1.1 404 Not Found"},
         true,
         false,
         true},
        {"500 on both",
         WebAnswer::http(500, "HTTP/1.1 500 Internal Server Error", "{}"),
         WebAnswer::http(500, "HTTP/1.1 500 Internal Server Error", "{}"),
         {"TAVOManager adver get remote config netRequest error HTTP/1.1 500 Internal Server Error",
          "AdvertManager get remote config netRequest error HTTP/1.1 500 Internal Server Error"},
         true,
         false,
         false},
        {"empty bodies",
         WebAnswer::ok(""),
         WebAnswer::ok(""),
         {"TAVOManager adver get remote config error", "AdvertManager get remote config error"},
         true,
         false,
         false},
        {"not JSON",
         WebAnswer::ok("<html>busy</html>"),
         WebAnswer::ok(AD_REMOTE),
         {refused},
         false,
         false,
         false},
        {"a JSON array", WebAnswer::ok("[1,2]"), WebAnswer::ok(AD_REMOTE), {refused}, false, false, false},
        {"a JSON string",
         WebAnswer::ok(R"("text")"),
         WebAnswer::ok(AD_REMOTE),
         {refused},
         false,
         false,
         false},
        {"ad configuration without a place list",
         WebAnswer::ok(GB_REMOTE),
         WebAnswer::ok(R"({"vendorList":[]})"),
         {"AdvertManager libInitByJConfig placelist null"},
         true,
         true,
         false},
        {"ad configuration not JSON",
         WebAnswer::ok(GB_REMOTE),
         WebAnswer::ok("oops"),
         {"AdvertManager libInitByJConfig config refused, not a JSON object: *"},
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Process state and both stored texts go before each case, so that each starts from the
        // packaged configuration. Otherwise the ad text stored by the 404 case would make
        // remote_it live in the "500 on both" case, which expects levelend_it.
        tavo::SdkStateReset::resetAll();
        store.remove("gbconfig");
        store.remove("adconfig");
        // The requests of the case before are dropped, so the count below is 1 or 2 for this case
        // alone.
        web.sent.clear();
        web.script("GetGBConfig", c.gb);
        web.script("GetADConfig", c.ad);
        startSdk();

        ASSERT_TRUE(runRefresh());

        EXPECT_TRUE(sameLines(c.errors, refreshErrors())) << joined(refreshErrors());
        EXPECT_EQ(web.sent.size(), c.adRequested ? 2u : 1u);
        EXPECT_EQ(store.getString("gbconfig", std::nullopt).has_value(), c.gbStored);
        EXPECT_EQ(store.getString("adconfig", std::nullopt).has_value(), c.adStored);
        // The native side is told only of a text that was stored. After a failure it hears nothing
        // and the app name stays the packaged "Ring".
        EXPECT_EQ(nativeMethods(), c.gbStored ? Lines{"setGBConfig"} : Lines{});
        EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>(c.gbStored ? "Remote" : "Ring"));
        EXPECT_EQ(livePlacements(), c.adStored ? "remote_it" : "levelend_it");
    }
}

TEST_F(RemoteConfigTest, AnotherChannelIsAppliedNowSentToTheAdRefreshAndPassedOverAtTheNextStart) {
    // Both the channel and the package differ from the packaged ones, so the second form shows
    // whether each of them was taken from the new configuration.
    const std::string huawei =
        R"({"appname":"Huawei","channel":"huawei","base_application_id":"com.quillet.hw"})";
    web.script("GetGBConfig", WebAnswer::ok(huawei));
    web.script("GetADConfig", WebAnswer::ok(AD_REMOTE));
    startSdk();

    ASSERT_TRUE(runRefresh());

    ASSERT_EQ(web.sent.size(), 2u);
    // This form was built before the answer came and still names the packaged values; the next one
    // is built after the answer was applied and carries com.quillet.hw and huawei.
    EXPECT_EQ(web.sent[0].form, form("com.quillet.ringroll", "official"));
    EXPECT_EQ(web.sent[1].form, form("com.quillet.hw", "huawei"));
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("huawei"));
    EXPECT_EQ(store.getString("gbconfig", std::nullopt), huawei);

    // The next start: process state gone, the store kept.
    tavo::SdkStateReset::resetAll();
    // Cleared so that the line looked for below can only come from the second start.
    log.clear();
    TAVOManager::init();
    // The start compares the stored channel with the packaged one. As huawei is not official, the
    // packaged configuration is used and channel and name fall back to its values.
    EXPECT_TRUE(log.has("TAVOMSG TAVOManager adver Init with diff channel local huawei assets official"));
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("official"));
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Ring"));
    EXPECT_EQ(store.getString("gbconfig", std::nullopt), huawei);  // passed over, not deleted
}

TEST_F(RemoteConfigTest, TheFormNamesTheConfiguredPackageOrTheApplicationsOwn) {
    device.appId = "com.device.app";
    struct Case {
        const char* name;
        tavo::platform::OptString config;  // applied before the form is built; null: none read
        tavo::platform::OptString channel;
        std::string package;
        std::string channelSent;
    };
    const std::vector<Case> cases{
        {"no configuration read", std::nullopt, std::string("official"), "com.device.app", "official"},
        {"base_application_id", std::string(R"({"base_application_id":"com.base"})"), std::string("c"),
         "com.base", "c"},
        {"an empty base_application_id is used as it is", std::string(R"({"base_application_id":""})"),
         std::string("c"), "", "c"},
        {"a JSON null counts as absent", std::string(R"({"base_application_id":null})"), std::string("c"),
         "com.device.app", "c"},
        {"without the key", std::string(R"({"channel":"c"})"), std::string("c"), "com.device.app", "c"},
        {"a null channel is sent empty", std::string(R"({"channel":"c"})"), std::nullopt, "com.device.app",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavo::SdkStateReset::resetAll();
        if (c.config) TAVOManager::readGbConfig(c.config);
        log.clear();

        EXPECT_EQ(TAVOUtil::getWebRequestParam(c.channel), form(c.package, c.channelSent));
        EXPECT_EQ(log.texts(), Lines{"TAVOMSG " + formLine(c.package, c.channelSent)});
    }
}

TEST_F(RemoteConfigTest, RefusesBeforeInitAndSurvivesAMissingWebClient) {
    ASSERT_TRUE(runRefresh());
    EXPECT_EQ(refreshLines(),
              Lines{"TAVOManager adver updateRemoteConfig refused, TAVOManager init has not run"});
    EXPECT_TRUE(web.sent.empty());

    tavo::platform::Services s = tavo::platform::services();
    s.web = nullptr;
    tavo::platform::install(s);
    startSdk();
    ASSERT_TRUE(runRefresh());
    EXPECT_EQ(refreshErrors(),
              (Lines{"TAVOManager adver get remote config netRequest error no web client installed",
                     "AdvertManager get remote config netRequest error no web client installed"}));
    EXPECT_TRUE(trace.empty());
}

TEST_F(RemoteConfigTest, NetRequestWritesTheWholeFileOrLeavesItAsItWas) {
    const std::string url = "https://cdn.test/level.bin";
    const std::string bytes("new\0bytes\xff", 10);
    struct Case {
        const char* name;
        WebAnswer answer;
        bool folderExists;
        std::string content;  // afterwards; "" for no file
        Lines lines;          // a trailing "*" matches the rest of the line
    };
    const fs::path dir = data / "downloads";
    const std::string file = (dir / "level.bin").string();
    const std::string missing = (data / "missing" / "level.bin").string();
    const Lines begin{"TAVOUtil Download url " + url, "TAVOUtil Download url " + url + " return "};
    auto with = [&begin](Lines middle) {
        Lines out = begin;
        out.insert(out.end(), middle.begin(), middle.end());
        out.push_back("TAVOUtil Download file return call");
        return out;
    };
    const std::vector<Case> cases{
        {"downloaded", WebAnswer::ok(bytes), true, bytes, with({"TAVOUtil Download file save file " + file})},
        {"404", WebAnswer::http(404, "HTTP/1.1 404 Not Found", "not here"), true, "old",
         with({"TAVOUtil QuorvantaNetLoader netRequest error HTTP/1.1 404 Not Found"})},
        {"no connection", WebAnswer::transport("Couldn't connect to server"), true, "old",
         with({"TAVOUtil QuorvantaNetLoader netRequest error Couldn't connect to server"})},
        {"no such folder", WebAnswer::ok(bytes), false, "",
         with({"TAVOUtil Download file save file failed " + missing + ": *"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        testsupport::writeText(dir / "level.bin", "old");
        web.sent.clear();
        web.script("level.bin", c.answer);
        log.clear();
        const std::string target = c.folderExists ? file : missing;

        const tavo::platform::SequenceId id = frames.scheduler().start(TAVOUtil::netRequest(url, target));
        EXPECT_TRUE(frames.runUntil([&] { return !frames.scheduler().running(id); }, 1.0 / 60.0, 10));

        EXPECT_EQ(web.sent, (std::vector<FakeWebClient::Sent>{{"GET", url, {}}}));
        EXPECT_TRUE(sameLines(c.lines, refreshLines())) << joined(refreshLines());
        const tavo::platform::OptString written = tavo::platform::readWholeFile(target);
        EXPECT_EQ(written.value_or(""), c.content);
        // Nothing beside the file: no temporary left behind, no folder made.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
        EXPECT_EQ(entries, 1u);
        EXPECT_FALSE(fs::exists(data / "missing"));
    }
}

tavo::platform::FrameSequence countFrames(int* frames) {
    for (;;) {
        co_await tavo::platform::nextFrame();
        ++*frames;
    }
}

// The real client, built from the settings file as the desktop builds it.
TEST_F(RemoteConfigTest, AServerThatNeverAnswersEndsEachRequestAtItsTimeoutWhileFramesGoOn) {
    testsupport::SilentServer silent;
    writePackaged("settings.json", R"({"config_server":"https://127.0.0.1:)" + std::to_string(silent.port()) +
                                       R"(","web_total_timeout_ms":300,"web_ca_bundle":")" +
                                       testsupport::testPki().caFile + R"("})");
    tavo::platform::CurlWebClient client(tavo::TAVOSettings::current().web);
    tavo::platform::Services s = tavo::platform::services();
    s.web = &client;
    tavo::platform::install(s);
    startSdk();
    int lived = 0;
    frames.scheduler().start(countFrames(&lived));

    const tavo::platform::SequenceId refresh = frames.scheduler().start(TAVOManager::updateRemoteConfig());
    const int steps =
        testsupport::stepUntil(client, frames, [&] { return !frames.scheduler().running(refresh); });

    EXPECT_FALSE(frames.scheduler().running(refresh));
    EXPECT_GT(steps, 2);      // the requests spanned frames
    EXPECT_EQ(lived, steps);  // and every one of those frames ran the other sequences
    const Lines errors = refreshErrors();
    ASSERT_EQ(errors.size(), 2u) << joined(errors);
    EXPECT_TRUE(errors[0].starts_with("TAVOManager adver get remote config netRequest error ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("AdvertManager get remote config netRequest error ")) << errors[1];
    for (const auto& e : errors) EXPECT_NE(e.find("time"), std::string::npos) << e;
    EXPECT_FALSE(store.getString("gbconfig", std::nullopt));
    EXPECT_FALSE(store.getString("adconfig", std::nullopt));
    EXPECT_EQ(client.active(), 0u);
    s.web = &web;
    tavo::platform::install(s);
}

}  // namespace
