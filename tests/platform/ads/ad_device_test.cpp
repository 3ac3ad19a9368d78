// The sandbox networks behaving as on a device: load times that vary and time out, each network's own errors,
// throttling, banner refresh, one full-screen ad at a time, the application's life, app-id checks,
// impression values and Unity Ads placement types.

#include <algorithm>
#include <functional>

#include "platform/ads/NetworksTest.h"

namespace adstest {
namespace {

using tavo::platform::AdEnding;
using tavo::platform::AdFormat;
using tavo::platform::AdNetwork;
using tavo::platform::SandboxSettings;
using Strings = std::vector<std::string>;

using Device = NetworksTest;

// The plain networks with each network's own failure messages, the base every case changes.
SandboxSettings base() {
    SandboxSettings s = SandboxSettings::steady();
    s.failureMessage.clear();
    s.failureCode.clear();
    s.unityReadySeconds = 100000;  // no readiness attempt gets in the way of what a case times
    return s;
}

std::string value(const tavo::platform::AdImpressionValue& v) {
    return std::to_string(v.valueMicros());
}

// Every event of every network, one line each, the codes included.
struct Events : tavo::platform::TopOnInterstitialListener, tavo::platform::UnityAdsListener {
    Strings seen;

    struct Banner : tavo::platform::TopOnBannerListener {
        Strings* seen;
        void onBannerLoaded(const std::string& u) override { seen->push_back("loaded " + u); }
        void onBannerLoadFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
            seen->push_back("loadFailed " + u + " " + e.code + " " + e.message);
        }
        void onBannerAutoRefreshed(const std::string& u) override { seen->push_back("refreshed " + u); }
        void onBannerAutoRefreshFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
            seen->push_back("refreshFailed " + u + " " + e.code);
        }
        void onBannerRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) override {
            seen->push_back("revenue " + u + " " + value(v));
        }
    } banner;
    struct Rewarded : tavo::platform::TopOnRewardedListener {
        Strings* seen;
        void onRewardedPlayStarted(const std::string& u) override { seen->push_back("playStarted " + u); }
        void onRewardedRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) override {
            seen->push_back("revenue " + u + " " + value(v));
        }
    } rewarded;

    Events() {
        banner.seen = &seen;
        rewarded.seen = &seen;
    }

    // TopOn interstitial.
    void onInterstitialLoaded(const std::string& u) override { seen.push_back("loaded " + u); }
    void onInterstitialLoadFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("loadFailed " + u + " " + e.code + " " + e.message);
    }
    void onInterstitialShown(const std::string& u) override { seen.push_back("shown " + u); }
    void onInterstitialShowFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("showFailed " + u + " " + e.code + " " + e.message);
    }
    void onInterstitialClosed(const std::string& u) override { seen.push_back("closed " + u); }
    void onInterstitialRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) override {
        seen.push_back("revenue " + u + " " + value(v));
    }
    // Unity Ads.
    void onUnityAdsReady(const std::string& p) override { seen.push_back("ready " + p); }
    void onUnityAdsError(const std::string& m) override { seen.push_back("error " + m); }
    void onUnityAdsStart(const std::string& p) override { seen.push_back("start " + p); }
    void onUnityAdsFinish(const std::string& p, tavo::platform::UnityAdsShowResult r) override {
        seen.push_back("finish " + p + " " + std::to_string(static_cast<int>(r)));
    }
    void onUnityAdsInitializationFailed(tavo::platform::UnityAdsInitializationError e,
                                        const std::string& m) override {
        seen.push_back("initFailed " + std::string(tavo::platform::unityAdsErrorName(e)) + " " + m);
    }
    void onUnityAdsAdLoaded(const std::string& p) override { seen.push_back("adLoaded " + p); }
    void onUnityAdsFailedToLoad(const std::string& p, tavo::platform::UnityAdsLoadError e,
                                const std::string& m) override {
        seen.push_back("failedToLoad " + p + " " + std::string(tavo::platform::unityAdsErrorName(e)) + " " +
                       m);
    }
    void onUnityAdsShowFailure(const std::string& p, tavo::platform::UnityAdsShowError e,
                               const std::string& m) override {
        seen.push_back("showFailure " + p + " " + std::string(tavo::platform::unityAdsErrorName(e)) + " " +
                       m);
    }
    void onUnityAdsRevenue(const std::string& p, const tavo::platform::AdImpressionValue& v) override {
        seen.push_back("revenue " + p + " " + value(v));
    }

    // AdMob: handlers on an ad object.
    template <typename Ad>
    void watch(Ad& ad) {
        ad.onAdLoaded = [this] { seen.push_back("loaded"); };
        ad.onAdFailedToLoad = [this](const tavo::platform::AdmobAdError& e) {
            seen.push_back("failedToLoad " + e.toString());
        };
        ad.onAdOpening = [this] { seen.push_back("opening"); };
        ad.onAdClosed = [this](const tavo::platform::AdmobEventArgs&) { seen.push_back("closed"); };
        ad.onAdPaid = [this](const tavo::platform::AdImpressionValue& v) {
            seen.push_back("paid " + value(v));
        };
        if constexpr (requires { ad.onAdFailedToShow; })
            ad.onAdFailedToShow = [this](const tavo::platform::AdmobAdError& e) {
                seen.push_back("failedToShow " + e.toString());
            };
    }

    // Installs itself as the listener of every network.
    void listen(tavo::platform::AdNetworks& net) {
        net.topOn().interstitial().setListener(this);
        net.topOn().banner().setListener(&banner);
        net.topOn().rewarded().setListener(&rewarded);
        net.unityAds().addListener(this);
    }
};

constexpr const char* TOPON_APP = "a62b7f1c4d9e30";
constexpr const char* TOPON_KEY = "6b0f3ad78e1c4452b9c0d1e2f3a4b5c6";

// Seconds until the networks' next outcome, the clock moved there and the outcome delivered.
double untilNextOutcome(tavo::platform::ManualClock& clock, tavo::platform::AdNetworks& net) {
    const auto due = net.nextOutcomeTicks();
    if (!due) return -1;
    const double seconds = static_cast<double>(*due - clock.nowTicks()) / tavo::platform::TICKS_PER_SECOND;
    clock.set(std::max(*due, clock.nowTicks()));
    net.deliverPending();
    return seconds;
}

TEST_F(Device, LoadTimesVaryAroundTheLatencyTheSameForASeed) {
    auto times = [&](double spread, std::uint64_t seed) {
        SandboxSettings s = base();
        s.loadLatencySeconds = 2;
        s.loadLatencySpread = spread;
        s.seed = seed;
        auto& net = sandbox(s);
        auto ad = net.admob().createInterstitial("ca-i");
        std::vector<double> out;
        for (int i = 0; i < 201; ++i) {
            ad->loadAd({});
            out.push_back(untilNextOutcome(clock, net));
        }
        ad.reset();
        return out;
    };
    const auto fixed = times(0, 1);
    EXPECT_TRUE(std::all_of(fixed.begin(), fixed.end(), [](double t) { return t == 2; }));

    auto drawn = times(0.5, 1);
    EXPECT_EQ(drawn, times(0.5, 1));
    EXPECT_NE(drawn, times(0.5, 2));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_GT(drawn[100], 1.6);  // the median is close to the setting
    EXPECT_LT(drawn[100], 2.5);
    EXPECT_LT(drawn.front(), 1.2);  // some are much quicker, some much slower
    EXPECT_GT(drawn.back(), 4.0);
    EXPECT_LE(drawn.back(), 40.0);
}

// One load of one network's unit, with its events.
struct Unit {
    const char* name;
    std::function<void(tavo::platform::AdNetworks&, Events&)> setUp;
    std::function<void()> load;
};

// Units of each network, the receivers kept by the fixture of the case.
struct Units {
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob;
    Unit admobInterstitial() {
        return {"admob",
                [this](tavo::platform::AdNetworks& n, Events& e) {
                    admob = n.admob().createInterstitial("ca-i");
                    e.watch(*admob);
                },
                [this] { admob->loadAd({}); }};
    }
    Unit topOnInterstitial(tavo::platform::AdNetworks*& net) {
        return {"topon",
                [&net](tavo::platform::AdNetworks& n, Events& e) {
                    net = &n;
                    n.topOn().init(TOPON_APP, TOPON_KEY);
                    e.listen(n);
                },
                [&net] { net->topOn().interstitial().load("t", {}); }};
    }
    Unit unityBanner(tavo::platform::AdNetworks*& net, Events& events) {
        return {"unity banner",
                [&net](tavo::platform::AdNetworks& n, Events&) {
                    net = &n;
                    n.unityAds().initialize("5318207", false);
                },
                [&net, &events] {
                    net->unityAds().loadBanner("ub", {[&events] { events.seen.push_back("bannerLoaded"); },
                                                      [&events](const std::string& m) {
                                                          events.seen.push_back("bannerError " + m);
                                                      }});
                }};
    }
    Unit unityLoad(tavo::platform::AdNetworks*& net) {
        return {"unity load",
                [&net](tavo::platform::AdNetworks& n, Events& e) {
                    net = &n;
                    e.listen(n);
                    n.unityAds().initialize("5318207", false);
                },
                [&net] { net->unityAds().load("p"); }};
    }
};

TEST_F(Device, LoadFailuresCarryTheNetworksOwnCodesAndTimes) {
    Units units;
    tavo::platform::AdNetworks* current = nullptr;
    Events events;
    auto noFill = [](SandboxSettings& s) { s.fillRate = 0; };
    auto stalls = [](SandboxSettings& s) {
        s.networkErrorRate = 1;
        s.loadTimeoutSeconds = 30;
    };
    auto brokenWithoutTimeout = [](SandboxSettings& s) { s.networkErrorRate = 1; };
    auto slow = [](SandboxSettings& s) {
        s.loadLatencySeconds = 45;
        s.loadTimeoutSeconds = 30;
    };
    auto ownMessage = [](SandboxSettings& s) {
        s.fillRate = 0;
        s.failureMessage = "Nothing today";
        s.failureCode = "7";
    };
    struct Case {
        Unit unit;
        std::function<void(SandboxSettings&)> settings;
        std::string event;
        double seconds;
    };
    const std::vector<Case> cases = {
        {units.admobInterstitial(), noFill, "failedToLoad code 3: No fill.", 1},
        {units.admobInterstitial(), stalls, "failedToLoad code 2: Network error: the request timed out.", 30},
        {units.admobInterstitial(), brokenWithoutTimeout, "failedToLoad code 2: Network error.", 1},
        {units.admobInterstitial(), slow, "failedToLoad code 2: Network error: the request timed out.", 30},
        {units.admobInterstitial(), ownMessage, "failedToLoad code 7: Nothing today", 1},
        {units.topOnInterstitial(current), noFill, "loadFailed t 4001 No fill", 1},
        {units.topOnInterstitial(current), stalls, "loadFailed t 2001 Load timeout", 30},
        {units.topOnInterstitial(current), brokenWithoutTimeout, "loadFailed t 1001 Network error", 1},
        {units.topOnInterstitial(current), ownMessage, "loadFailed t 7 Nothing today", 1},
        {units.unityBanner(current, events), noFill, "bannerError No fill", 1},
        {units.unityBanner(current, events), stalls, "bannerError Request timed out", 30},
        {units.unityLoad(current), noFill, "failedToLoad p NO_FILL No fill", 1},
        {units.unityLoad(current), slow, "failedToLoad p TIMEOUT Request timed out", 30},
        {units.unityLoad(current), [](SandboxSettings&) {}, "adLoaded p", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit.name) + ": " + c.event);
        SandboxSettings s = base();
        c.settings(s);
        auto& net = sandbox(s);
        c.unit.setUp(net, events);
        deliver();
        events.seen.clear();
        c.unit.load();
        EXPECT_EQ(untilNextOutcome(clock, net), c.seconds);
        deliver();
        ASSERT_FALSE(events.seen.empty());
        EXPECT_EQ(events.seen.front(), c.event);
        units.admob.reset();
        ads.reset();
    }
}

TEST_F(Device, NetworksHoldBackAUnitWhoseLoadsKeepFailing) {
    Units units;
    tavo::platform::AdNetworks* current = nullptr;
    Events events;
    struct Case {
        Unit unit;
        std::vector<std::pair<std::string, double>> loads;  // each load's first event and its time
    };
    const std::string tooMany =
        "failedToLoad code 1: Too many recently failed requests for ad unit ID: ca-i. You must wait a few "
        "seconds before making another ad request.";
    const std::vector<Case> cases = {
        {units.admobInterstitial(),
         {{"failedToLoad code 3: No fill.", 1},
          {"failedToLoad code 3: No fill.", 1},
          {"failedToLoad code 3: No fill.", 1},
          {tooMany, 0},
          {tooMany, 0}}},
        {units.topOnInterstitial(current),
         {{"loadFailed t 4001 No fill", 1},
          {"loadFailed t 2005 Load failed recently, retry after the load fail interval", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.name);
        SandboxSettings s = base();
        s.fillRate = 0;
        s.admobThrottleSeconds = 10;
        s.topOnLoadFailIntervalSeconds = 10;
        auto& net = sandbox(s);
        c.unit.setUp(net, events);
        for (const auto& [event, seconds] : c.loads) {
            events.seen.clear();
            c.unit.load();
            EXPECT_EQ(untilNextOutcome(clock, net), seconds);
            deliver();
            EXPECT_EQ(events.seen, Strings{event});
        }
        // Once the wait is over the network is asked again.
        advance(10);
        events.seen.clear();
        c.unit.load();
        EXPECT_EQ(untilNextOutcome(clock, net), 1);
        EXPECT_EQ(events.seen.size(), 1u);
        EXPECT_NE(events.seen.at(0), c.loads.back().first);
        units.admob.reset();
        ads.reset();
    }
}

TEST_F(Device, BannersRefreshWhileOnScreenAndInTheForeground) {
    std::unique_ptr<tavo::platform::AdmobBannerView> view;
    Events events;
    struct Case {
        const char* name;
        std::function<void(tavo::platform::AdNetworks&)> loadAndShow;
        std::function<void(tavo::platform::AdNetworks&)> hide;
        std::function<void(tavo::platform::AdNetworks&)> showAgain;
        double every;  // after moving the setting into the network's range
        const char* refreshed;
        const char* failed;
    };
    const std::vector<Case> cases = {
        {"admob",
         [&](tavo::platform::AdNetworks& n) {
             view = n.admob().createBannerView("ca-b", tavo::platform::AdmobAdSize::banner(),
                                               tavo::platform::AdmobAdPosition::Bottom);
             events.watch(*view);
             for (int i = 0; i < 20 && !view->isLoaded(); ++i) {  // until a load fills
                 view->loadAd({});
                 advance(1);
                 deliver();
             }
             view->show();
         },
         [&](tavo::platform::AdNetworks&) { view->hide(); },
         [&](tavo::platform::AdNetworks&) { view->show(); }, 30, "loaded", "failedToLoad code 3: No fill."},
        {"topon",
         [&](tavo::platform::AdNetworks& n) {
             n.topOn().init(TOPON_APP, TOPON_KEY);
             events.listen(n);
             for (int i = 0; i < 20 && !n.topOn().banner().isReady("tb"); ++i) {  // until a load fills
                 n.topOn().banner().load("tb", {});
                 advance(1);
                 deliver();
             }
             n.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Bottom);
         },
         [](tavo::platform::AdNetworks& n) { n.topOn().banner().hide("tb"); },
         [](tavo::platform::AdNetworks& n) { n.topOn().banner().showAgain("tb"); }, 30, "refreshed tb",
         "refreshFailed tb 4001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RecordingPresenter presenter;
        SandboxSettings s = base();
        s.fillRate = 0.5;
        s.seed = 2;
        s.admobBannerRefreshSeconds = 5;  // below AdMob's least: refreshes every 30 s
        s.topOnBannerRefreshSeconds = 30;
        auto& net = sandbox(s, &presenter);
        c.loadAndShow(net);
        deliver();
        ASSERT_EQ(presenter.bannersShown.size(), 1u);
        ASSERT_TRUE(net.nextOutcomeTicks());
        EXPECT_EQ(*net.nextOutcomeTicks() - clock.nowTicks(),
                  static_cast<std::int64_t>(c.every * tavo::platform::TICKS_PER_SECOND));
        events.seen.clear();
        const std::int64_t end = clock.nowTicks() + 20 * 31 * tavo::platform::TICKS_PER_SECOND;
        while (net.nextOutcomeTicks() && *net.nextOutcomeTicks() <= end) untilNextOutcome(clock, net);
        deliver();
        const auto refreshed = std::count(events.seen.begin(), events.seen.end(), c.refreshed);
        const auto failed = std::count(events.seen.begin(), events.seen.end(), c.failed);
        EXPECT_GE(refreshed, 3);
        EXPECT_GE(failed, 3);
        EXPECT_EQ(refreshed + failed, 20);  // one refresh per 31 s (30 s on screen, a 1 s load)
        // Every refresh that filled is an impression; the banner never left the screen.
        const auto paid = std::count_if(events.seen.begin(), events.seen.end(), [](const std::string& e) {
            return e.starts_with("paid") || e.starts_with("revenue");
        });
        EXPECT_EQ(paid, refreshed);
        EXPECT_EQ(presenter.bannersShown.size(), 1u);
        EXPECT_TRUE(presenter.bannersHidden.empty());

        // Hidden: no refresh.
        c.hide(net);
        events.seen.clear();
        advance(600);
        deliver();
        EXPECT_TRUE(events.seen.empty());
        // In the background: the refresh waits until the application comes back.
        c.showAgain(net);
        net.setForeground(false);
        advance(600);
        deliver();
        EXPECT_TRUE(events.seen.empty());
        net.setForeground(true);
        advance(1);
        deliver();
        EXPECT_EQ(events.seen.size() - std::count_if(events.seen.begin(), events.seen.end(),
                                                     [](const std::string& e) {
                                                         return e.starts_with("paid") ||
                                                                e.starts_with("revenue");
                                                     }),
                  1u);
        view.reset();
        ads.reset();
    }
}

// Each network's loaded full-screen ad, with its show and readiness.
struct FullScreenUnit {
    const char* name;
    std::function<void()> show;
    std::function<bool()> ready;
    Strings refused;  // the events of a show while another full-screen ad is on screen
};

TEST_F(Device, OneFullScreenAdAtATime) {
    testsupport::RecordingPresenter presenter;
    auto& net = sandbox(base(), &presenter);
    Events events;
    events.listen(net);
    net.topOn().init(TOPON_APP, TOPON_KEY);
    net.unityAds().initialize("5318207", false);
    auto first = net.admob().createRewarded("ca-r");
    auto admob = net.admob().createInterstitial("ca-i");
    events.watch(*admob);
    first->loadAd({});
    admob->loadAd({});
    net.topOn().interstitial().load("t", {});
    net.unityAds().load("p");
    advance(1);
    deliver();
    first->show();
    ASSERT_EQ(presenter.presentations.size(), 1u);
    EXPECT_EQ(net.fullScreenOnScreen(), 1);

    const std::vector<FullScreenUnit> units = {
        {"admob",
         [&] { admob->show(); },
         [&] { return admob->isLoaded(); },
         {"failedToShow code 3: The app is not in the foreground: another full-screen ad is on screen."}},
        {"topon",
         [&] { net.topOn().interstitial().show("t"); },
         [&] { return net.topOn().interstitial().isReady("t"); },
         {"showFailed t 9999 Another full-screen ad is showing"}},
        {"unity",
         [&] { net.unityAds().show("p"); },
         [&] { return net.unityAds().isReady("p"); },
         {"showFailure p ALREADY_SHOWING An ad is already showing", "finish p 0"}},
    };
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        events.seen.clear();
        u.show();
        deliver();
        EXPECT_EQ(events.seen, u.refused);
        EXPECT_TRUE(u.ready()) << "a refused show leaves the ad ready";
    }
    EXPECT_EQ(presenter.presentations.size(), 1u);

    // Once it is closed, each shows in turn.
    EXPECT_TRUE(presenter.presentations[0].finish(AdEnding::Completed));
    EXPECT_EQ(net.fullScreenOnScreen(), 0);
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        u.show();
        EXPECT_FALSE(u.ready());
        ASSERT_TRUE(presenter.presentations.back().finish(AdEnding::Completed));
    }
    EXPECT_EQ(presenter.presentations.size(), 4u);
}

TEST_F(Device, TheApplicationGoesToTheBackgroundComesBackOrEnds) {
    testsupport::RecordingPresenter presenter;
    Events events;
    {
        auto& net = sandbox(base(), &presenter);
        events.listen(net);
        net.topOn().init(TOPON_APP, TOPON_KEY);
        auto admob = net.admob().createInterstitial("ca-i");
        events.watch(*admob);
        admob->loadAd({});
        net.topOn().interstitial().load("t", {});
        advance(1);
        deliver();

        // AdMob refuses a show in the background and keeps its ad.
        events.seen.clear();
        net.setForeground(false);
        admob->show();
        deliver();
        EXPECT_EQ(events.seen, Strings{"failedToShow code 3: The app is not in the foreground."});
        EXPECT_TRUE(admob->isLoaded());
        net.setForeground(true);

        // An ad on screen stays there while the application is away, and closes when the player comes back.
        net.topOn().interstitial().show("t");
        net.setForeground(false);
        advance(300);
        deliver();
        net.setForeground(true);
        ASSERT_EQ(presenter.presentations.size(), 1u);
        EXPECT_TRUE(presenter.presentations[0].active());
        EXPECT_TRUE(presenter.presentations[0].finish(AdEnding::Completed));
        deliver();
        EXPECT_EQ(events.seen, (Strings{"failedToShow code 3: The app is not in the foreground.", "shown t",
                                        "revenue t 5000", "closed t"}));

        // The application ends with an interstitial and a banner on screen: no close arrives.
        net.topOn().banner().load("tb", {});
        advance(1);
        deliver();
        net.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Bottom);
        admob->show();
        ASSERT_EQ(presenter.presentations.size(), 2u);
        events.seen.clear();
        net.endApplication();
        EXPECT_FALSE(net.running());
        EXPECT_FALSE(presenter.presentations[1].active());
        EXPECT_FALSE(presenter.presentations[1].finish(AdEnding::Completed));
        ASSERT_EQ(presenter.bannersHidden.size(), 1u);
        EXPECT_EQ(presenter.bannersHidden[0].unit, "tb");
        deliver();
        net.topOn().interstitial().load("t", {});  // ignored: the process is gone
        advance(60);
        deliver();
        EXPECT_TRUE(events.seen.empty());
        EXPECT_FALSE(net.nextOutcomeTicks());
        admob.reset();
    }
    // The next run starts with nothing on screen and nothing held, and shows at once.
    auto& next = sandbox(base(), &presenter);
    events.seen.clear();
    events.listen(next);
    next.topOn().init(TOPON_APP, TOPON_KEY);
    EXPECT_EQ(next.fullScreenOnScreen(), 0);
    EXPECT_FALSE(next.topOn().interstitial().isReady("t"));
    next.topOn().interstitial().load("t", {});
    advance(1);
    deliver();
    next.topOn().interstitial().show("t");
    deliver();
    EXPECT_EQ(events.seen, (Strings{"loaded t", "shown t", "revenue t 5000"}));
    EXPECT_EQ(presenter.presentations.size(), 3u);
}

TEST_F(Device, AMalformedAppIdFailsInitialisationAndNothingLoads) {
    struct Case {
        const char* name;
        bool wellFormed;
        Strings expected;
    };
    const Case cases[] = {
        {"admob",
         false,
         {"init AdMob initialisation failed: the application id \"ca-app-pub-123~4\" is malformed",
          "failedToLoad code 8: App ID missing: the application id is malformed."}},
        {"admob", true, {"init AdMob initialised: sandbox", "loaded"}},
        {"topon", false, {"loadFailed t 3002 AppId or AppKey is invalid"}},
        {"topon", true, {"loaded t"}},
        {"unity",
         false,
         {"initFailed INVALID_ARGUMENT Initialization failed: invalid game id 53182O7",
          "error Initialization failed: invalid game id 53182O7",
          "failedToLoad p INITIALIZE_FAILED Unity Ads is not initialised",
          "bannerError Unity Ads is not initialised: the game id is invalid"}},
        {"unity", true, {"ready p", "adLoaded p", "ready p", "bannerLoaded"}},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name + (c.wellFormed ? " well formed" : " malformed"));
        SandboxSettings s = base();
        s.checkAppIds = true;
        s.unityReadySeconds = 2;
        if (!c.wellFormed) s.admobAppId = "ca-app-pub-123~4";
        auto& net = sandbox(s);
        Events events;
        events.listen(net);
        std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob;
        if (name == "admob") {
            net.admob().initialize([&](const tavo::platform::AdmobInitializationStatus& st) {
                events.seen.push_back("init " + st.description);
            });
            deliver();
            admob = net.admob().createInterstitial("ca-i");
            events.watch(*admob);
            admob->loadAd({});
        } else if (name == "topon") {
            net.topOn().init(c.wellFormed ? TOPON_APP : "a62b7f1c4d9e3", TOPON_KEY);
            EXPECT_EQ(net.topOn().initialised(), c.wellFormed);
            net.topOn().interstitial().load("t", {});
        } else {
            net.unityAds().knowPlacement("p");
            net.unityAds().initialize(c.wellFormed ? "5318207" : "53182O7", false);
            EXPECT_EQ(net.unityAds().initialised(), c.wellFormed);
            deliver();
            advance(3);  // a well-formed game id: the placement becomes ready by itself
            deliver();
            net.unityAds().load("p");
            net.unityAds().loadBanner(
                "ub", {[&] { events.seen.push_back("bannerLoaded"); },
                       [&](const std::string& m) { events.seen.push_back("bannerError " + m); }});
        }
        advance(100);
        deliver();
        deliver();
        EXPECT_EQ(events.seen, c.expected);
        admob.reset();
        ads.reset();
    }
}

TEST_F(Device, EveryImpressionCarriesItsValue) {
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob;
    std::unique_ptr<tavo::platform::AdmobBannerView> banner;
    Events events;
    struct Case {
        const char* name;
        std::function<void(tavo::platform::AdNetworks&)> showOne;
        AdNetwork network;
        Strings expected;
    };
    const SandboxSettings defaults;
    const std::vector<Case> cases = {
        {"admob interstitial",
         [&](tavo::platform::AdNetworks& n) {
             admob = n.admob().createInterstitial("ca-i");
             events.watch(*admob);
             admob->loadAd({});
             advance(1);
             deliver();
             admob->show();
         },
         AdNetwork::Admob,
         {"loaded", "opening", "paid 6000", "closed"}},
        {"admob banner",
         [&](tavo::platform::AdNetworks& n) {
             banner = n.admob().createBannerView("ca-b", tavo::platform::AdmobAdSize::banner(),
                                                 tavo::platform::AdmobAdPosition::Bottom);
             events.watch(*banner);
             banner->loadAd({});
             banner->show();
             advance(1);
             deliver();
             banner->hide();
             banner->show();  // the same ad again: no new impression
         },
         AdNetwork::Admob,
         {"loaded", "paid 400"}},
        {"topon rewarded",
         [&](tavo::platform::AdNetworks& n) {
             n.topOn().rewarded().load("r", {});
             advance(1);
             deliver();
             n.topOn().rewarded().show("r");
         },
         AdNetwork::TopOn,
         {"playStarted r", "revenue r 8500"}},
        {"unity rewarded",
         [&](tavo::platform::AdNetworks& n) {
             n.unityAds().load("Rewarded_Android");
             advance(1);
             deliver();
             n.unityAds().show("Rewarded_Android");
         },
         AdNetwork::UnityAds,
         {"adLoaded Rewarded_Android", "ready Rewarded_Android", "start Rewarded_Android",
          "revenue Rewarded_Android 9000", "finish Rewarded_Android 2"}},
        {"unity banner",
         [&](tavo::platform::AdNetworks& n) {
             n.unityAds().loadBanner("ub", {});
             advance(1);
             deliver();
             tavo::platform::UnityAdsBannerShowOptions o;
             o.revenue = [&](const tavo::platform::AdImpressionValue& v) {
                 events.seen.push_back("revenue ub " + value(v));
             };
             n.unityAds().showBanner("ub", o);
         },
         AdNetwork::UnityAds,
         {"revenue ub 250"}},
    };
    EXPECT_EQ(defaults.admobEcpm.interstitial, 6.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SandboxSettings s = base();
        s.admobEcpm = defaults.admobEcpm;
        auto& net = sandbox(s);
        events.seen.clear();
        events.listen(net);
        net.topOn().init(TOPON_APP, TOPON_KEY);
        net.unityAds().initialize("5318207", false);
        c.showOne(net);
        deliver();
        deliver();
        EXPECT_EQ(events.seen, c.expected);
        const tavo::platform::AdImpressionTotals totals = net.impressions(c.network);
        EXPECT_EQ(totals.impressions, 1u);
        EXPECT_GT(totals.revenue, 0);
        admob.reset();
        banner.reset();
        ads.reset();
    }
}

TEST_F(Device, AUnityRewardedPlacementIsARewardedVideo) {
    struct Case {
        const char* placement;
        bool announcedRewarded;  // knowPlacement with the format, as for a placement of the game's own name
        AdFormat presented;
        AdEnding ending;
        std::string finish;
    };
    const Case cases[] = {
        {"Rewarded_Android", false, AdFormat::Rewarded, AdEnding::Skipped, "finish Rewarded_Android 1"},
        {"Rewarded_Android", false, AdFormat::Rewarded, AdEnding::Completed, "finish Rewarded_Android 2"},
        {"hint", true, AdFormat::Rewarded, AdEnding::Skipped, "finish hint 1"},
        {"Interstitial_Android", false, AdFormat::Interstitial, AdEnding::Skipped,
         "finish Interstitial_Android 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finish);
        testsupport::RecordingPresenter presenter;
        SandboxSettings s = base();
        s.unityReadySeconds = 1;
        auto& net = sandbox(s, &presenter);
        Events events;
        events.listen(net);
        if (c.announcedRewarded)
            net.unityAds().knowPlacement(c.placement, AdFormat::Rewarded);
        else
            net.unityAds().knowPlacement(c.placement);
        net.unityAds().initialize("5318207", false);
        advance(1);
        deliver();
        net.unityAds().show(c.placement);
        ASSERT_EQ(presenter.presented.size(), 1u);
        EXPECT_EQ(presenter.presented[0].format, c.presented);
        EXPECT_TRUE(presenter.presentations[0].finish(c.ending));
        deliver();
        EXPECT_EQ(events.seen.back(), c.finish);
        ads.reset();
    }
}

TEST_F(Device, AnExplicitUnityLoadReplacesAnExpiredAd) {
    SandboxSettings s = base();
    s.unityReadySeconds = 1;
    testsupport::RecordingPresenter presenter;
    auto& net = sandbox(s, &presenter);
    Events events;
    events.listen(net);
    net.unityAds().knowPlacement("p");
    net.unityAds().initialize("5318207", false);
    advance(1);
    deliver();
    ASSERT_TRUE(net.unityAds().isReady("p"));
    advance(s.unityAdLifetimeSeconds + 1);  // still ready to the network's question, but expired
    events.seen.clear();
    net.unityAds().load("p");
    EXPECT_FALSE(net.unityAds().readyNow("p"));
    advance(1);
    deliver();
    EXPECT_EQ(events.seen, (Strings{"adLoaded p", "ready p"}));
    net.unityAds().show("p");
    EXPECT_EQ(presenter.presented.size(), 1u);
}

}  // namespace
}  // namespace adstest

namespace adstest {
namespace {

// One network's ads alone (the player's --ad-network): the others answer without fill, and the seed draws
// alike with and without the setting.
TEST_F(Device, OnlyTheChosenNetworkFills) {
    SandboxSettings s = base();
    s.onlyNetwork = AdNetwork::TopOn;
    auto& net = sandbox(s);
    Events events;
    events.listen(net);
    net.topOn().init(TOPON_APP, TOPON_KEY);
    auto admob = net.admob().createInterstitial("ca-i");
    events.watch(*admob);
    admob->loadAd({});
    net.topOn().interstitial().load("t", {});
    advance(1);
    deliver();
    EXPECT_FALSE(admob->isLoaded());
    EXPECT_TRUE(net.topOn().interstitial().isReady("t"));
    EXPECT_NE(std::find_if(events.seen.begin(), events.seen.end(),
                           [](const std::string& e) { return e.rfind("failedToLoad", 0) == 0; }),
              events.seen.end());
}

}  // namespace
}  // namespace adstest
