// Sandbox mode of the simulated networks: outcomes after the configured latency by the fill rate,
// reproducible from the seed, full-screen ads used once, Unity Ads readiness by itself, and the presenter.

#include <functional>

#include "platform/ads/NetworksTest.h"

namespace adstest {
namespace {

using tavo::platform::AdEnding;
using tavo::platform::AdFormat;
using tavo::platform::SandboxSettings;
using Strings = std::vector<std::string>;

using Sandbox = NetworksTest;

// The plain networks (fixed load time, failures only by the fill rate): what these cases rely on.
SandboxSettings settingsWith(double fill, double latency = 1.5) {
    SandboxSettings s = SandboxSettings::steady();
    s.fillRate = fill;
    s.loadLatencySeconds = latency;
    s.failureMessage = "No fill";
    s.failureCode = "3";
    return s;
}

TEST_F(Sandbox, LoadOutcomeComesAfterTheLatencyByFillRate) {
    // The receivers of the case under way, kept across its frames.
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob;
    TopOnRewardedEvents topOnRewarded;
    TopOnBannerEvents topOnBanner;

    const std::vector<std::tuple<const char*, double, Strings>> expectations = {
        {"admob interstitial", 1, {"loaded"}}, {"admob interstitial", 0, {"failedToLoad No fill"}},
        {"topon rewarded", 1, {"loaded r1"}},  {"topon rewarded", 0, {"loadFailed r1 No fill"}},
        {"topon banner", 1, {"loaded b1"}},    {"topon banner", 0, {"loadFailed b1 No fill"}},
        {"unity banner", 1, {"loaded"}},       {"unity banner", 0, {"error No fill"}},
    };
    for (const auto& [name, fill, expected] : expectations) {
        SCOPED_TRACE(std::string(name) + " fill " + std::to_string(fill));
        auto& net = sandbox(settingsWith(fill));
        Strings seen;
        const std::string which = name;
        if (which == "admob interstitial") {
            admob = net.admob().createInterstitial("ca-i");
            recordAdmobEvents(*admob, seen);
            admob->loadAd({});
        } else if (which == "topon rewarded") {
            net.topOn().init("a", "k");
            net.topOn().rewarded().setListener(&topOnRewarded);
            net.topOn().rewarded().load("r1", {});
        } else if (which == "topon banner") {
            net.topOn().init("a", "k");
            net.topOn().banner().setListener(&topOnBanner);
            net.topOn().banner().load("b1", {});
        } else {
            net.unityAds().initialize("g", false);
            net.unityAds().loadBanner("ub",
                                      {[&seen] { seen.push_back("loaded"); },
                                       [&seen](const std::string& m) { seen.push_back("error " + m); }});
        }
        auto events = [&]() -> Strings {
            if (which == "topon rewarded") return topOnRewarded.seen;
            if (which == "topon banner") return topOnBanner.seen;
            return seen;
        };
        deliver();
        clock.advanceTicks(static_cast<int64_t>(1.5 * tavo::platform::TICKS_PER_SECOND) - 1);
        deliver();
        EXPECT_TRUE(events().empty()) << "outcome before the latency";
        clock.advanceTicks(1);
        deliver();
        EXPECT_EQ(events(), expected);
        EXPECT_FALSE(net.nextOutcomeTicks());
        admob.reset();
        topOnRewarded.seen.clear();
        topOnBanner.seen.clear();
    }
}

// Outcomes of `loads` TopOn interstitial loads made one after the other: 'L' loaded, 'F' failed.
std::string drawRun(tavo::platform::ManualClock& clock, tavo::platform::AdNetworks& net, int loads) {
    TopOnInterstitialEvents l;
    net.topOn().init("a", "k");
    net.topOn().interstitial().setListener(&l);
    std::string outcomes;
    for (int i = 0; i < loads; ++i) {
        l.seen.clear();
        net.topOn().interstitial().load("u", {});
        clock.advanceSeconds(1);
        net.deliverPending();
        if (l.seen == Strings{"loaded u"}) {
            outcomes += 'L';
            net.topOn().interstitial().show("u");  // use it up, so the next load draws again
            net.deliverPending();
        } else {
            outcomes += 'F';
        }
    }
    return outcomes;
}

TEST_F(Sandbox, TheSameSeedGivesTheSameRun) {
    SandboxSettings s = settingsWith(0.5, 1);
    s.seed = 7;
    const std::string first = drawRun(clock, sandbox(s), 40);
    const auto firstLines = adsLines();
    log.clear();
    const std::string second = drawRun(clock, sandbox(s), 40);
    EXPECT_EQ(first, second);
    EXPECT_EQ(adsLines(), firstLines);
    EXPECT_NE(first.find('L'), std::string::npos);
    EXPECT_NE(first.find('F'), std::string::npos);

    s.seed = 8;
    EXPECT_NE(drawRun(clock, sandbox(s), 40), first);
}

TEST_F(Sandbox, LoadsThatCannotSucceedFailWithTheirReason) {
    auto& net = sandbox(settingsWith(1, 0));
    TopOnInterstitialEvents topOn;
    net.topOn().interstitial().setListener(&topOn);
    net.topOn().interstitial().load("u", {});  // before init
    Strings unity;
    net.unityAds().loadBanner("ub",
                              {nullptr, [&](const std::string& m) { unity.push_back(m); }});  // before init
    Strings admob;
    auto ad = net.admob().createRewarded(std::nullopt);
    recordAdmobEvents(*ad, admob);
    ad->loadAd({});
    net.topOn().init("a", "k");
    net.topOn().interstitial().load(std::string(), {});
    deliver();
    EXPECT_EQ(topOn.seen,
              (Strings{"loadFailed u 1 TopOn is not initialised", "loadFailed  2 Invalid placement id"}));
    EXPECT_EQ(unity, (Strings{"Unity Ads is not initialised"}));
    EXPECT_EQ(admob, (Strings{"failedToLoad Invalid ad unit id"}));
}

// One full-screen unit of one network, driven the same way for each.
struct FullScreen {
    const char* name;
    std::function<void(tavo::platform::AdNetworks&, Strings&)> setUp;  // creates receivers, starts a load
    std::function<void(tavo::platform::AdNetworks&)> reload;
    std::function<bool(tavo::platform::AdNetworks&)> ready;
    std::function<void(tavo::platform::AdNetworks&)> show;
    Strings afterShow;        // events of a show and its completed ending
    Strings afterSecondShow;  // events of a show while used up
};

TEST_F(Sandbox, AFullScreenAdIsShownOnce) {
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admobI;
    std::unique_ptr<tavo::platform::AdmobRewardedAd> admobR;
    TopOnInterstitialEvents topOnI;
    TopOnRewardedEvents topOnR;
    UnityEvents unity;

    const std::vector<FullScreen> cases = {
        {"admob interstitial",
         [&](tavo::platform::AdNetworks& n, Strings& seen) {
             admobI = n.admob().createInterstitial("ca-i");
             recordAdmobEvents(*admobI, seen);
             admobI->loadAd({});
         },
         [&](tavo::platform::AdNetworks&) { admobI->loadAd({}); },
         [&](tavo::platform::AdNetworks&) { return admobI->isLoaded(); },
         [&](tavo::platform::AdNetworks&) { admobI->show(); },
         {"opening", "closed EventArgs"},
         {"failedToShow The ad has already been shown."}},
        {"admob rewarded",
         [&](tavo::platform::AdNetworks& n, Strings& seen) {
             admobR = n.admob().createRewarded("ca-r");
             recordAdmobEvents(*admobR, seen);
             admobR->loadAd({});
         },
         [&](tavo::platform::AdNetworks&) { admobR->loadAd({}); },
         [&](tavo::platform::AdNetworks&) { return admobR->isLoaded(); },
         [&](tavo::platform::AdNetworks&) { admobR->show(); },
         {"opening", "Reward type=Reward amount=1", "closed EventArgs"},
         {"failedToShow The ad has already been shown."}},
        {"topon interstitial",
         [&](tavo::platform::AdNetworks& n, Strings&) {
             topOnI.seen.clear();
             n.topOn().init("a", "k");
             n.topOn().interstitial().setListener(&topOnI);
             n.topOn().interstitial().load("u", {});
         },
         [&](tavo::platform::AdNetworks& n) { n.topOn().interstitial().load("u", {}); },
         [&](tavo::platform::AdNetworks& n) { return n.topOn().interstitial().isReady("u"); },
         [&](tavo::platform::AdNetworks& n) { n.topOn().interstitial().show("u"); },
         {"shown u", "closed u"},
         {"showFailed u Ad is not ready"}},
        {"topon rewarded",
         [&](tavo::platform::AdNetworks& n, Strings&) {
             topOnR.seen.clear();
             n.topOn().init("a", "k");
             n.topOn().rewarded().setListener(&topOnR);
             n.topOn().rewarded().load("r", {});
         },
         [&](tavo::platform::AdNetworks& n) { n.topOn().rewarded().load("r", {}); },
         [&](tavo::platform::AdNetworks& n) { return n.topOn().rewarded().isReady("r"); },
         [&](tavo::platform::AdNetworks& n) { n.topOn().rewarded().show("r"); },
         {"playStarted r", "playEnded r", "reward r", "closed r rewarded=true"},
         {"playFailed r Ad is not ready"}},
        {"unity",
         [&](tavo::platform::AdNetworks& n, Strings&) {
             unity.seen.clear();
             n.unityAds().addListener(&unity);
             n.unityAds().knowPlacement("p");
             n.unityAds().initialize("g", false);
         },
         [&](tavo::platform::AdNetworks&) {},  // becomes ready again by itself
         [&](tavo::platform::AdNetworks& n) { return n.unityAds().isReady("p"); },
         [&](tavo::platform::AdNetworks& n) { n.unityAds().show("p"); },
         {"start p", "finish p 2"},
         {"finish p 0"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RecordingPresenter presenter;
        SandboxSettings s = settingsWith(1, 1);
        s.unityReadySeconds = 1;
        auto& net = sandbox(s, &presenter);
        Strings seen;
        c.setUp(net, seen);
        advance(1);
        deliver();
        ASSERT_TRUE(c.ready(net));
        auto events = [&]() -> Strings {
            const std::string n = c.name;
            Strings all = n == "topon interstitial" ? topOnI.seen
                          : n == "topon rewarded"   ? topOnR.seen
                          : n == "unity"            ? unity.seen
                                                    : seen;
            std::erase_if(
                all, [](const std::string& e) { return e.starts_with("loaded") || e.starts_with("ready"); });
            return all;
        };

        c.show(net);
        EXPECT_FALSE(c.ready(net)) << "still ready right after its show";
        ASSERT_EQ(presenter.presentations.size(), 1u);
        deliver();
        EXPECT_TRUE(presenter.presentations[0].finish(AdEnding::Completed));
        EXPECT_FALSE(presenter.presentations[0].finish(AdEnding::Completed));
        deliver();
        EXPECT_EQ(events(), c.afterShow);

        c.show(net);  // used up: nothing presented
        deliver();
        EXPECT_EQ(presenter.presentations.size(), 1u);
        Strings expected = c.afterShow;
        expected.insert(expected.end(), c.afterSecondShow.begin(), c.afterSecondShow.end());
        EXPECT_EQ(events(), expected);

        c.reload(net);
        advance(1);
        deliver();
        EXPECT_TRUE(c.ready(net)) << "a new load (Unity Ads: time) makes it ready again";
        admobI.reset();
        admobR.reset();
        ads.reset();
    }
}

TEST_F(Sandbox, APresenterEndsTheAdLaterAndSkippingEarnsNoReward) {
    testsupport::RecordingPresenter presenter;
    auto& net = sandbox(settingsWith(1, 0), &presenter);
    TopOnRewardedEvents topOn;
    UnityEvents unity;
    Strings admob;
    net.topOn().init("a", "k");
    net.topOn().rewarded().setListener(&topOn);
    net.unityAds().addListener(&unity);
    net.unityAds().knowPlacement("p");
    net.unityAds().initialize("g", true);
    auto ad = net.admob().createRewarded("ca-r");
    recordAdmobEvents(*ad, admob);
    ad->loadAd({});
    net.topOn().rewarded().load("r", {});
    advance(2);
    deliver();
    net.unityAds().knowPlacement("p", AdFormat::Rewarded);  // set up as rewarded on the network's side
    // One full-screen ad at a time: each is skipped before the next is shown.
    ad->show();
    ASSERT_EQ(presenter.presented.size(), 1u);
    for (int frame = 0; frame < 5; ++frame) deliver();  // the player watches for a while
    EXPECT_EQ(admob, (Strings{"loaded", "opening"}));
    EXPECT_TRUE(presenter.presentations[0].finish(AdEnding::Skipped));
    net.topOn().rewarded().show("r");
    ASSERT_EQ(presenter.presented.size(), 2u);
    EXPECT_TRUE(presenter.presentations[1].finish(AdEnding::Skipped));
    net.unityAds().show("p");
    ASSERT_EQ(presenter.presented.size(), 3u);
    EXPECT_TRUE(presenter.presentations[2].finish(AdEnding::Skipped));
    EXPECT_EQ(presenter.presented[0],
              (tavo::platform::AdDisplay{tavo::platform::AdNetwork::Admob, AdFormat::Rewarded, "ca-r", 1}));
    EXPECT_EQ(presenter.presented[1],
              (tavo::platform::AdDisplay{tavo::platform::AdNetwork::TopOn, AdFormat::Rewarded, "r", 0}));
    EXPECT_EQ(presenter.presented[2],
              (tavo::platform::AdDisplay{tavo::platform::AdNetwork::UnityAds, AdFormat::Rewarded, "p", 0}));
    deliver();
    EXPECT_EQ(admob, (Strings{"loaded", "opening", "closed EventArgs"}));
    EXPECT_EQ(topOn.seen, (Strings{"loaded r", "playStarted r", "closed r rewarded=false"}));
    EXPECT_EQ(unity.seen, (Strings{"ready p", "start p", "finish p 1"}));

    // A presentation kept past the networks' end does nothing.
    ad->loadAd({});
    deliver();
    ad->show();
    ASSERT_EQ(presenter.presentations.size(), 4u);
    auto kept = presenter.presentations.back();
    ad.reset();
    ads.reset();
    EXPECT_FALSE(kept.active());
    EXPECT_FALSE(kept.finish(AdEnding::Completed));
}

TEST_F(Sandbox, TheLoggingPresenterLogsAndClosesAtOnce) {
    auto& net = sandbox(settingsWith(1, 0));
    auto ad = net.admob().createInterstitial("ca-i");
    Strings seen;
    recordAdmobEvents(*ad, seen);
    ad->loadAd({});
    deliver();
    net.topOn().init("a", "k");
    TopOnBannerEvents banner;
    net.topOn().banner().setListener(&banner);
    net.topOn().banner().load("tb", {});
    deliver();
    log.clear();

    ad->show();
    net.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Top);
    net.topOn().banner().hide("tb");
    EXPECT_EQ(adsLines(), (Strings{
                              "ads: AdMob interstitial.show ca-i",
                              "ads: presenting AdMob interstitial ca-i, closed at once",
                              "ads: TopOn banner.show tb top",
                              "ads: showing TopOn banner tb at top",
                              "ads: TopOn banner.hide tb",
                              "ads: hiding TopOn banner tb",
                          }));
    EXPECT_EQ(seen, (Strings{"loaded"}));  // closed at once, delivered with the next frame
    deliver();
    EXPECT_EQ(seen, (Strings{"loaded", "opening", "closed EventArgs"}));
    EXPECT_EQ(banner.seen, (Strings{"loaded tb", "impression tb"}));
}

TEST_F(Sandbox, BannersComeAndGoThroughThePresenter) {
    using tavo::platform::AdNetwork;
    using tavo::platform::BannerSide;
    testsupport::RecordingPresenter presenter;
    auto& net = sandbox(settingsWith(1, 1), &presenter);
    auto shown = [&] {
        Strings out;
        for (const auto& [b, side] : presenter.bannersShown)
            out.push_back(std::string(tavo::platform::adNetworkName(b.network)) + " " + b.unit +
                          (side == BannerSide::Top ? " top" : " bottom"));
        return out;
    };
    auto hidden = [&] {
        Strings out;
        for (const auto& b : presenter.bannersHidden)
            out.push_back(std::string(tavo::platform::adNetworkName(b.network)) + " " + b.unit);
        return out;
    };

    // AdMob: asked to show before its load completed, it appears once loaded; hide and show bring the same
    // view.
    auto view = net.admob().createBannerView("ca-b", tavo::platform::AdmobAdSize::banner(),
                                             tavo::platform::AdmobAdPosition::Bottom);
    view->loadAd({});
    view->show();
    EXPECT_TRUE(shown().empty());
    advance(1);
    deliver();
    EXPECT_EQ(shown(), (Strings{"AdMob ca-b bottom"}));
    view->hide();
    view->show();
    view->destroy();
    view->show();  // destroyed: ignored
    EXPECT_EQ(shown(), (Strings{"AdMob ca-b bottom", "AdMob ca-b bottom"}));
    EXPECT_EQ(hidden(), (Strings{"AdMob ca-b", "AdMob ca-b"}));
    presenter.bannersShown.clear();
    presenter.bannersHidden.clear();

    // TopOn: show at a position, hide, show again at the same position, remove; after removal a load is
    // needed.
    net.topOn().init("a", "k");
    TopOnBannerEvents events;
    net.topOn().banner().setListener(&events);
    net.topOn().banner().load("tb", {});
    advance(1);
    deliver();
    net.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Top);
    net.topOn().banner().hide("tb");
    net.topOn().banner().showAgain("tb");
    net.topOn().banner().remove("tb");
    net.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Bottom);
    net.topOn().banner().showAgain("tb");
    deliver();
    EXPECT_EQ(shown(), (Strings{"TopOn tb top", "TopOn tb top"}));
    EXPECT_EQ(hidden(), (Strings{"TopOn tb", "TopOn tb"}));
    EXPECT_EQ(events.seen, (Strings{"loaded tb", "impression tb"}));
    presenter.bannersShown.clear();
    presenter.bannersHidden.clear();

    // Unity Ads: the set position, the show's callbacks, and a destroying hide.
    Strings unity;
    tavo::platform::AdReceiver owner;
    net.unityAds().initialize("g", false);
    net.unityAds().setBannerPosition(tavo::platform::UnityAdsBannerPosition::TopCenter);
    net.unityAds().loadBanner("ub", {[&] { unity.push_back("loaded"); }, nullptr, &owner});
    EXPECT_FALSE(net.unityAds().isReady("ub"));
    advance(1);
    deliver();
    EXPECT_TRUE(net.unityAds().isReady("ub"));
    tavo::platform::UnityAdsBannerShowOptions options{
        [&] { unity.push_back("shown"); }, [&] { unity.push_back("hidden"); }, nullptr, &owner, {}};
    net.unityAds().showBanner("ub", options);
    net.unityAds().hideBanner(true);
    net.unityAds().showBanner("ub", options);  // destroyed: needs a new load
    deliver();
    EXPECT_EQ(unity, (Strings{"loaded", "shown", "hidden"}));
    EXPECT_EQ(shown(), (Strings{"Unity Ads ub top"}));
    EXPECT_EQ(hidden(), (Strings{"Unity Ads ub"}));
    EXPECT_FALSE(net.unityAds().isReady("ub"));
}

TEST_F(Sandbox, UnityPlacementsBecomeReadyByThemselves) {
    SandboxSettings s = settingsWith(1, 1);
    s.unityReadySeconds = 2;
    auto& net = sandbox(s);
    UnityEvents l;
    net.unityAds().addListener(&l);
    EXPECT_FALSE(net.unityAds().isReady("p"));  // before initialisation: known, not ready
    net.unityAds().initialize("g", false);
    clock.advanceTicks(2 * tavo::platform::TICKS_PER_SECOND - 1);
    deliver();
    EXPECT_FALSE(net.unityAds().isReady("p"));
    clock.advanceTicks(1);
    deliver();
    EXPECT_TRUE(net.unityAds().isReady("p"));
    EXPECT_EQ(l.seen, (Strings{"ready p"}));

    // Named only later: ready once the delay after initialisation has passed, at the next delivery.
    advance(10);
    EXPECT_FALSE(net.unityAds().isReady("q"));
    deliver();
    EXPECT_TRUE(net.unityAds().isReady("q"));

    // After a show it comes back by itself.
    net.unityAds().show("p");
    EXPECT_FALSE(net.unityAds().isReady("p"));
    advance(2);
    deliver();
    deliver();
    EXPECT_TRUE(net.unityAds().isReady("p"));
    EXPECT_EQ(l.seen, (Strings{"ready p", "ready q", "start p", "finish p 2", "ready p"}));
}

TEST_F(Sandbox, WithoutFillAUnityPlacementKeepsTrying) {
    SandboxSettings s = settingsWith(0, 1);
    s.unityReadySeconds = 2;
    auto& net = sandbox(s);
    UnityEvents l;
    net.unityAds().addListener(&l);
    net.unityAds().knowPlacement("p");
    net.unityAds().initialize("g", false);
    for (int i = 0; i < 5; ++i) {
        advance(2);
        deliver();
        ASSERT_TRUE(net.nextOutcomeTicks());
        EXPECT_EQ(*net.nextOutcomeTicks(), clock.nowTicks() + 2 * tavo::platform::TICKS_PER_SECOND);
    }
    EXPECT_FALSE(net.unityAds().isReady("p"));
    EXPECT_TRUE(l.seen.empty());  // lack of fill raises no error
    EXPECT_EQ(log.count("ads: Unity Ads placement p: no fill (No fill)"), 5);
}

}  // namespace
}  // namespace adstest

namespace adstest {
namespace {

// Each network's full-screen ad expires at the network after its documented lifetime: is-ready still says
// yes, the show fails with the network's message, and the ad is gone.
TEST_F(Sandbox, AnExpiredAdFailsItsShowWithTheNetworksMessage) {
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob;
    TopOnInterstitialEvents topOn;
    UnityEvents unity;
    struct Case {
        const char* what;
        double lifetime;  // the default of the settings
        std::function<void(tavo::platform::AdNetworks&, Strings&)> load;
        std::function<bool(tavo::platform::AdNetworks&)> ready;
        std::function<void(tavo::platform::AdNetworks&)> show;
        Strings* seen;
        std::string failure;
    };
    Strings admobSeen;
    const SandboxSettings defaults;
    const Case cases[] = {
        {"admob", defaults.admobAdLifetimeSeconds,
         [&](tavo::platform::AdNetworks& n, Strings& seen) {
             admob = n.admob().createInterstitial("ca-i");
             recordAdmobEvents(*admob, seen);
             admob->loadAd({});
         },
         [&](tavo::platform::AdNetworks&) { return admob->isLoaded(); },
         [&](tavo::platform::AdNetworks&) { admob->show(); }, &admobSeen, "failedToShow The ad has expired"},
        {"topon", defaults.topOnAdLifetimeSeconds,
         [&](tavo::platform::AdNetworks& n, Strings&) {
             n.topOn().init("a", "k");
             n.topOn().interstitial().setListener(&topOn);
             n.topOn().interstitial().load("u", {});
         },
         [&](tavo::platform::AdNetworks& n) { return n.topOn().interstitial().isReady("u"); },
         [&](tavo::platform::AdNetworks& n) { n.topOn().interstitial().show("u"); }, &topOn.seen,
         "showFailed u Ad has expired"},
        {"unity", defaults.unityAdLifetimeSeconds,
         [&](tavo::platform::AdNetworks& n, Strings&) {
             n.unityAds().addListener(&unity);
             n.unityAds().knowPlacement("p");
             n.unityAds().initialize("g", false);
         },
         [&](tavo::platform::AdNetworks& n) { return n.unityAds().isReady("p"); },
         [&](tavo::platform::AdNetworks& n) { n.unityAds().show("p"); }, &unity.seen, "finish p 0"},
    };
    EXPECT_EQ(defaults.admobAdLifetimeSeconds, 3600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavo::platform::AdNetworks& n = sandbox(settingsWith(1));
        c.load(n, admobSeen);
        advance(3);
        deliver();
        ASSERT_TRUE(c.ready(n));
        advance(c.lifetime + 1);
        EXPECT_TRUE(c.ready(n));  // the network does not say
        c.seen->clear();
        c.show(n);
        deliver();
        EXPECT_EQ(*c.seen, Strings{c.failure});
        EXPECT_FALSE(c.ready(n));
    }
}

TEST_F(Sandbox, ClickAndShowFailureRatesRaiseTheirEvents) {
    TopOnInterstitialEvents topOn;
    SandboxSettings s = settingsWith(1);
    s.clickRate = 1;
    tavo::platform::AdNetworks& n = sandbox(s);
    n.topOn().init("a", "k");
    n.topOn().interstitial().setListener(&topOn);
    n.topOn().interstitial().load("u", {});
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> admob = n.admob().createInterstitial("ca-i");
    Strings admobSeen;
    recordAdmobEvents(*admob, admobSeen);
    admob->loadAd({});
    advance(2);
    deliver();
    n.topOn().interstitial().show("u");
    admob->show();
    deliver();
    deliver();
    EXPECT_EQ(topOn.seen, (Strings{"loaded u", "shown u", "clicked u", "closed u"}));
    EXPECT_EQ(admobSeen, (Strings{"loaded", "opening", "leavingApplication", "closed EventArgs"}));

    s.clickRate = 0;
    s.showFailureRate = 1;
    tavo::platform::AdNetworks& failing = sandbox(s);
    TopOnInterstitialEvents again;
    failing.topOn().init("a", "k");
    failing.topOn().interstitial().setListener(&again);
    failing.topOn().interstitial().load("u", {});
    advance(2);
    deliver();
    failing.topOn().interstitial().show("u");
    deliver();
    EXPECT_EQ(again.seen, (Strings{"loaded u", "showFailed u Internal error"}));
}

TEST_F(Sandbox, UnityErrorRateRaisesErrorsOnAttemptsWithoutFill) {
    UnityEvents unity;
    SandboxSettings s = settingsWith(0);
    s.unityErrorRate = 1;
    tavo::platform::AdNetworks& n = sandbox(s);
    n.unityAds().addListener(&unity);
    n.unityAds().knowPlacement("p");
    n.unityAds().initialize("g", false);
    advance(s.unityReadySeconds);
    deliver();
    deliver();
    EXPECT_EQ(unity.seen, (Strings{"error No fill"}));
}

}  // namespace
}  // namespace adstest
