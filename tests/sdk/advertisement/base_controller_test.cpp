// The base controller's bookkeeping, through a minimal adapter that counts requests the way the network
// adapters do (state loading, one request, "request" report).

#include <gtest/gtest.h>

#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/platform/json/Json.h"

using tavo::AdvertBaseController;
using Lines = std::vector<std::string>;

namespace {

class CountingController : public AdvertBaseController {
  public:
    CountingController(const std::string& cfg, int32_t type, bool debug = false,
                       tavo::platform::OptString testid = std::nullopt)
        : AdvertBaseController(tavo::platform::parseJson(cfg).value(), std::string("app"),
                               std::string("desc"), debug) {
        m_type = type;
        setIdentity("NetController", "Net", std::move(testid));
    }
    bool load(tavo::platform::SceneObject o, tavo::AdvertControllerListener* l) override {
        AdvertBaseController::load(o, l);
        if (m_state == STATE_LOADING) return true;
        m_state = STATE_LOADING;
        ++requests;
        baseOnRequest();
        return true;
    }
    bool Loaded() override { return AdvertBaseController::Loaded() && networkReady; }
    bool show(tavo::platform::SceneObject o, tavo::AdvertControllerListener* l) override {
        if (!AdvertBaseController::show(o, l)) return false;
        ++shows;
        return true;
    }
    int requests = 0;
    int shows = 0;
    bool networkReady = true;
};

class RecordingControllerListener : public tavo::AdvertControllerListener {
  public:
    void onAdLoaded(AdvertBaseController*) override { calls.push_back("loaded"); }
    void onAdShowed(AdvertBaseController*) override { calls.push_back("showed"); }
    void onAdClicked(AdvertBaseController*) override { calls.push_back("clicked"); }
    void onAdRewarded(AdvertBaseController*, const tavo::platform::OptString& m) override {
        calls.push_back("rewarded " + std::string(tavo::platform::textOf(m)));
    }
    void onAdError(AdvertBaseController*, const tavo::platform::OptString& e) override {
        calls.push_back("error " + std::string(tavo::platform::textOf(e)));
    }
    void onAdFinish(AdvertBaseController*) override { calls.push_back("finish"); }
    std::vector<std::string> calls;
};

const std::string IT = R"({"adid":"u1","loadSecond":100,"showTimes":2})";
const std::string R = "Net-Interstitial reporter,unity|ad-id,u1|event-name,";
const std::string L = "AdvertBaseController NetController ID u1 source Net";

}  // namespace

class BaseControllerTest : public testsupport::MediationFixture {
  protected:
    RecordingControllerListener listener;
    tavo::platform::SceneObject object = scene.create();
};

TEST_F(BaseControllerTest, EachCallbackUpdatesStateTellsTheListenerAndReportsOnce) {
    CountingController c(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    EXPECT_EQ(c.state(), AdvertBaseController::STATE_IDLE);
    EXPECT_TRUE(c.load(object, &listener));
    EXPECT_TRUE(c.load(object, &listener));  // under way: no second request
    EXPECT_EQ(c.requests, 1);
    EXPECT_EQ(c.state(), AdvertBaseController::STATE_LOADING);

    c.baseOnLoaded();
    EXPECT_EQ(c.state(), AdvertBaseController::STATE_LOADED);
    c.baseOnShowed();
    c.baseOnClicked();
    c.baseOnRewarded(std::string("coins"));
    c.baseOnFinish(std::string("AdClosed"));
    EXPECT_TRUE(c.gameObject().isNull());
    c.baseOnError(std::string("No fill"));
    EXPECT_EQ(c.state(), AdvertBaseController::STATE_ERROR);
    c.baseOnDislike(std::string("bad"));

    EXPECT_EQ(listener.calls,
              (Lines{"loaded", "showed", "clicked", "rewarded coins", "finish", "error No fill", "finish"}));
    EXPECT_EQ(reports(),
              (Lines{R + "request", R + "onAdReady", R + "onAdShow", R + "onAdClick", R + "onAdRewarded",
                     R + "onAdClosed|event-value,AdClosed", R + "onAdFailed|event-value,No fill",
                     R + "onSelected dislike|event-value,bad"}));
    const Lines own = [&] {
        Lines out;
        for (const auto& l : lines())
            if (l.rfind("AdvertBaseController", 0) == 0) out.push_back(l);
        return out;
    }();
    EXPECT_EQ(own,
              (Lines{L + " load called", L + " baseOnRequest", L + " load called", L + " baseOnLoaded ",
                     L + " baseOnShowed ", L + " baseOnClicked ", L + " baseOnRewarded ",
                     L + " baseOnFinish AdClosed", L + " baseOnError No fill", L + " baseOnDislike bad"}));
    EXPECT_EQ(log.errors(), (Lines{"TAVOMSG " + L + " baseOnError No fill"}));
}

// Cache lifetime: (type, "loadSecond", seconds since the load or "never", usable, reload started).
struct CacheCase {
    const char* name;
    int32_t type;
    int loadSecond;
    double ageSeconds;  // negative: the clock went back by that much
    bool neverLoaded;
    bool usable;
};

class CacheLifetimeTest : public BaseControllerTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CacheLifetimeTest, ExpiredLoadsAreReloadedAndAnswerFalse) {
    const CacheCase& k = GetParam();
    CountingController c(R"({"adid":"u1","showTimes":0,"loadSecond":)" + std::to_string(k.loadSecond) + "}",
                         k.type);
    clock.set(1'000'000 * tavo::platform::TICKS_PER_SECOND);
    if (!k.neverLoaded) {
        c.load(object, &listener);
        c.baseOnLoaded();
    }
    const int requestsBefore = c.requests;
    clock.advanceSeconds(k.ageSeconds);
    log.clear();

    EXPECT_EQ(c.Loaded(), k.usable);
    EXPECT_EQ(c.requests - requestsBefore, k.usable ? 0 : 1);
    EXPECT_EQ(log.count("TAVOMSG " + L + " CacheTime touch, reload"), k.usable ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CacheLifetimeTest,
                         ::testing::Values(CacheCase{"ExactlyLoadSecondOld", 3, 100, 100, false, true},
                                           CacheCase{"OneSecondTooOld", 3, 100, 101, false, false},
                                           CacheCase{"FractionsAreTruncated", 3, 100, 100.9, false, true},
                                           CacheCase{"ZeroMeansUnlimited", 3, 0, 10'000'000, false, true},
                                           CacheCase{"NegativeMeansUnlimited", 5, -1, 10'000'000, false,
                                                     true},
                                           CacheCase{"NeverLoadedIsExpired", 3, 5, 0, true, false},
                                           CacheCase{"ClockSetBackIsExpired", 3, 100, -50, false, false},
                                           CacheCase{"BannersNeverExpire", 2, 1, 10'000, false, true},
                                           CacheCase{"SplashNeverExpires", 1, 1, 10'000, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseControllerTest, QueriesDuringTheFirstLoadDoNotRequestAgain) {
    CountingController c(IT, tavo::AdvertManager::ADTYPE_REWARDVIDEO);
    EXPECT_FALSE(c.Loaded());
    EXPECT_FALSE(c.Loaded());
    EXPECT_EQ(c.requests, 1);
    EXPECT_EQ(log.count("TAVOMSG " + L + " CacheTime touch, reload"), 2);
}

TEST_F(BaseControllerTest, ShowLimitReloadsFullScreenAdsOnly) {
    CountingController it(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);  // "showTimes" 2
    it.load(object, &listener);
    it.baseOnLoaded();
    it.baseOnShowed();
    EXPECT_EQ(it.requests, 1);
    EXPECT_EQ(it.showTimes(), 1);
    it.baseOnShowed();
    EXPECT_EQ(it.requests, 2);
    EXPECT_TRUE(log.has("TAVOMSG " + L + " showDate touch, reload"));
    it.baseOnLoaded();
    EXPECT_EQ(it.showTimes(), 0);

    CountingController banner(R"({"adid":"b","loadSecond":0,"showTimes":1})",
                              tavo::AdvertManager::ADTYPE_BANNER);
    CountingController unlimited(R"({"adid":"v","loadSecond":0,"showTimes":0})",
                                 tavo::AdvertManager::ADTYPE_REWARDVIDEO);
    for (CountingController* c : {&banner, &unlimited}) {
        c->load(object, &listener);
        c->baseOnLoaded();
        for (int i = 0; i < 3; ++i) c->baseOnShowed();
        EXPECT_EQ(c->requests, 1);
        EXPECT_EQ(c->showTimes(), 3);
    }
}

TEST_F(BaseControllerTest, LoadAndShowShowsAtOnceOrWhenLoadedUnlessAnErrorCameBetween) {
    CountingController loaded(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    loaded.load(object, &listener);
    loaded.baseOnLoaded();
    EXPECT_TRUE(loaded.loadAndShow(object, &listener));
    EXPECT_EQ(loaded.shows, 1);

    CountingController later(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    later.loadAndShow(object, &listener);
    EXPECT_EQ(later.shows, 0);
    EXPECT_TRUE(later.ifLoadAndShow());
    later.baseOnLoaded();
    EXPECT_EQ(later.shows, 1);
    later.baseOnShowed();
    EXPECT_FALSE(later.ifLoadAndShow());

    CountingController failed(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    failed.loadAndShow(object, &listener);
    failed.baseOnError(std::string("No fill"));
    EXPECT_FALSE(failed.ifLoadAndShow());
    failed.load(object, &listener);
    failed.baseOnLoaded();
    EXPECT_EQ(failed.shows, 0);
}

TEST_F(BaseControllerTest, DebugModeUsesTheTestIdEverywhereButInEquals) {
    CountingController debug(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL, true, std::string("test-unit"));
    CountingController plain(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    CountingController debugNoTestId(IT, tavo::AdvertManager::ADTYPE_INTERSTITIAL, true);
    debug.load(object, &listener);
    EXPECT_EQ(debug.ID(), std::optional<std::string>("test-unit"));
    EXPECT_EQ(debugNoTestId.ID(), std::optional<std::string>("u1"));
    EXPECT_TRUE(log.has("TAVOMSG AdvertBaseController NetController ID test-unit source Net load called"));
    EXPECT_EQ(reports(), (Lines{"Net-Interstitial reporter,unity|ad-id,test-unit|event-name,request"}));
    EXPECT_TRUE(debug.Equals(&plain));

    CountingController other(R"({"adid":"u2","loadSecond":1,"showTimes":1})",
                             tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    CountingController otherType(IT, tavo::AdvertManager::ADTYPE_REWARDVIDEO);
    EXPECT_FALSE(plain.Equals(&other));
    EXPECT_FALSE(plain.Equals(&otherType));
    EXPECT_FALSE(plain.Equals(nullptr));
}

TEST_F(BaseControllerTest, NullTextsAndNullArgumentsKeepWhatWasThere) {
    CountingController c(R"({"loadSecond":0,"showTimes":0})", tavo::AdvertManager::ADTYPE_INTERSTITIAL);
    EXPECT_EQ(c.ID(), std::nullopt);
    c.load(object, &listener);
    c.load(tavo::platform::SceneObject{}, nullptr);  // keeps both
    EXPECT_EQ(c.gameObject(), object);
    EXPECT_EQ(c.listener(), &listener);

    c.baseOnDislike(std::nullopt);  // reported, but neither told nor cleared
    EXPECT_EQ(c.gameObject(), object);
    c.baseOnError(std::nullopt);
    EXPECT_EQ(listener.calls, (Lines{"error "}));
    EXPECT_EQ(reports(), (Lines{"Net-Interstitial reporter,unity|ad-id,|event-name,request",
                                "Net-Interstitial reporter,unity|ad-id,|event-name,onSelected dislike",
                                "Net-Interstitial reporter,unity|ad-id,|event-name,onAdFailed"}));
    EXPECT_TRUE(log.has("TAVOMSG AdvertBaseController NetController ID  source Net load called"));
}

TEST_F(BaseControllerTest, ConfigurationValuesAndTheEventTag) {
    CountingController c(R"({"adid":"u9","loadSecond":"30","showTimes":3.0})",
                         tavo::AdvertManager::ADTYPE_FULLVIDEO);
    EXPECT_EQ(c.validLoadSeconds(), 30);
    EXPECT_EQ(c.validShowTimes(), 3);
    EXPECT_EQ(c.EventTagName(), "Net-FullVideo");
    CountingController odd(R"({"adid":7,"loadSecond":true,"showTimes":99999999999})", 4);
    EXPECT_EQ(odd.ID(), std::optional<std::string>("7"));  // the decimal text of a JSON integer
    CountingController odder(R"({"adid":7.5,"loadSecond":0,"showTimes":0})", 4);
    EXPECT_EQ(odder.ID(), std::nullopt);
    EXPECT_EQ(odd.validLoadSeconds(), 0);
    EXPECT_EQ(odd.validShowTimes(), 0);
    EXPECT_EQ(odd.EventTagName(), "Net-UnknowType");
}
