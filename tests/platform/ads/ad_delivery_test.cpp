// Delivery of the simulated networks' events (queued, in order, once per frame, never inside the causing
// call), what scripted mode records, and the safety of receivers that go away before delivery.

#include <stdexcept>

#include "platform/ads/NetworksTest.h"

namespace adstest {
namespace {

using tavo::platform::AdCall;
using tavo::platform::AdFormat;
using tavo::platform::AdmobEvent;
using tavo::platform::TopOnInterstitialEvent;

using ScriptedDelivery = NetworksTest;

TEST_F(ScriptedDelivery, EventsWaitForTheFramesDeliveryAndKeepTheirOrder) {
    auto& net = scripted();
    TopOnInterstitialEvents topOn;
    UnityEvents unity;
    std::vector<std::string> admob;
    net.topOn().interstitial().setListener(&topOn);
    net.unityAds().addListener(&unity);
    auto ad = net.admob().createInterstitial("ca-1");
    recordAdmobEvents(*ad, admob);

    // A handler that raises a further event: it must wait for the next pass, not run inside this one.
    struct Chaining : TopOnInterstitialEvents {
        tavo::platform::TopOnInterstitialClient* client = nullptr;
        void onInterstitialLoaded(const std::string& u) override {
            TopOnInterstitialEvents::onInterstitialLoaded(u);
            client->raise(TopOnInterstitialEvent::Shown, u);
        }
    } chaining;
    chaining.client = &net.topOn().interstitial();
    net.topOn().interstitial().setListener(&chaining);

    net.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "u1");
    ASSERT_TRUE(net.admob().raise(AdFormat::Interstitial, "ca-1", AdmobEvent::Loaded));
    net.unityAds().raiseReady("p1");
    net.topOn().interstitial().raise(TopOnInterstitialEvent::LoadFailed, "u2", {"9", "boom"});

    EXPECT_TRUE(chaining.seen.empty());
    EXPECT_TRUE(admob.empty());
    EXPECT_TRUE(unity.seen.empty());
    EXPECT_FALSE(ad->isLoaded());  // readiness follows the delivered event
    EXPECT_EQ(net.pendingEvents(), 4u);

    deliver();
    EXPECT_EQ(chaining.seen, (std::vector<std::string>{"loaded u1", "loadFailed u2 9 boom"}));
    EXPECT_EQ(admob, (std::vector<std::string>{"loaded"}));
    EXPECT_EQ(unity.seen, (std::vector<std::string>{"ready p1"}));
    EXPECT_TRUE(ad->isLoaded());
    EXPECT_TRUE(net.unityAds().isReady("p1"));

    deliver();
    EXPECT_EQ(chaining.seen, (std::vector<std::string>{"loaded u1", "loadFailed u2 9 boom", "shown u1"}));
    EXPECT_TRUE(topOn.seen.empty());  // replaced before anything was delivered
}

TEST_F(ScriptedDelivery, OneOrderAcrossNetworks) {
    auto& net = scripted();
    std::vector<std::string> order;
    struct T : tavo::platform::TopOnRewardedListener {
        std::vector<std::string>* order;
        void onRewardedReward(const std::string&) override { order->push_back("topon reward"); }
    } topOn;
    topOn.order = &order;
    struct U : tavo::platform::UnityAdsListener {
        std::vector<std::string>* order;
        void onUnityAdsStart(const std::string&) override { order->push_back("unity start"); }
    } unity;
    unity.order = &order;
    net.topOn().rewarded().setListener(&topOn);
    net.unityAds().addListener(&unity);
    auto banner = net.admob().createBannerView("b", tavo::platform::AdmobAdSize::banner(),
                                               tavo::platform::AdmobAdPosition::Bottom);
    banner->onAdLoaded = [&] { order.push_back("admob loaded"); };

    net.unityAds().raiseStart("p");
    net.admob().raise(AdFormat::Banner, "b", AdmobEvent::Loaded);
    net.topOn().rewarded().raise(tavo::platform::TopOnRewardedEvent::Reward, "r");
    net.unityAds().raiseStart("p");
    deliver();
    EXPECT_EQ(order,
              (std::vector<std::string>{"unity start", "admob loaded", "topon reward", "unity start"}));
}

TEST_F(ScriptedDelivery, RecordsEveryCallAndRaisesNothingByItself) {
    auto& net = scripted();
    auto banner = net.admob().createBannerView("ca-b", tavo::platform::AdmobAdSize::banner(),
                                               tavo::platform::AdmobAdPosition::Bottom);
    banner->loadAd({});
    banner->loadAd({});  // under way: ignored by the network, still recorded
    auto rewarded = net.admob().createRewarded(std::nullopt);
    rewarded->show();  // not loaded
    rewarded->destroy();
    rewarded->loadAd({});  // after destroy: ignored, recorded

    net.topOn().setChannel("google");
    net.topOn().setDebugLog(true);
    net.topOn().init("a1", "k1");
    net.topOn().banner().load("tb", {{std::string(tavo::platform::TOPON_BANNER_SIZE_EXTRA),
                                      tavo::platform::TopOnSize{1080, 200, true}}});
    net.topOn().banner().show("tb", tavo::platform::TopOnBannerPosition::Top);
    net.topOn().interstitial().load("ti", {});
    net.topOn().interstitial().load("ti", {});

    net.unityAds().initialize("g1", true);
    net.unityAds().setBannerPosition(tavo::platform::UnityAdsBannerPosition::TopCenter);
    net.unityAds().loadBanner("ub", {});
    net.unityAds().show("uf");
    net.unityAds().hideBanner(true);

    EXPECT_EQ(net.admob().calls().all(), (std::vector<AdCall>{
                                             {"banner.create", "ca-b", "size=320x50 position=bottom", 1},
                                             {"banner.load", "ca-b", "", 1},
                                             {"banner.load", "ca-b", "", 1},
                                             {"rewarded.create", std::nullopt, "", 2},
                                             {"rewarded.show", std::nullopt, "", 2},
                                             {"rewarded.destroy", std::nullopt, "", 2},
                                             {"rewarded.load", std::nullopt, "", 2},
                                         }));
    EXPECT_EQ(net.topOn().calls().all(), (std::vector<AdCall>{
                                             {"setChannel", std::nullopt, "google", 0},
                                             {"setDebugLog", std::nullopt, "true", 0},
                                             {"init", std::nullopt, "appId=a1 appKey=k1", 0},
                                             {"banner.load", "tb", "banner_ad_size=1080x200 pixels", 0},
                                             {"banner.show", "tb", "top", 0},
                                             {"interstitial.load", "ti", "", 0},
                                             {"interstitial.load", "ti", "", 0},
                                         }));
    EXPECT_EQ(net.topOn().calls().count("interstitial.load", "ti"), 2u);
    EXPECT_EQ(
        net.unityAds().calls().operations(),
        (std::vector<std::string>{"initialize", "banner.setPosition", "banner.load", "show", "banner.hide"}));
    EXPECT_EQ(net.unityAds().calls().of("initialize").at(0),
              (AdCall{"initialize", "g1", "testMode=true", 0}));

    EXPECT_EQ(net.pendingEvents(), 0u);
    advance(3600);
    deliver();
    EXPECT_EQ(net.pendingEvents(), 0u);
    EXPECT_FALSE(net.nextOutcomeTicks());
    EXPECT_TRUE(adsLines().empty());  // scripted mode keeps quiet
}

TEST_F(ScriptedDelivery, ADestroyedAdmobObjectReceivesNothing) {
    auto& net = scripted();
    int delivered = 0;
    auto kept = net.admob().createInterstitial("ca-i");
    auto destroyed = net.admob().createInterstitial("ca-i");
    auto deleted = net.admob().createRewarded("ca-r");
    kept->onAdLoaded = [&] { ++delivered; };
    destroyed->onAdLoaded = [&] { ADD_FAILURE() << "destroyed object got an event"; };
    deleted->onAdLoaded = [&] { ADD_FAILURE() << "deleted object got an event"; };

    ASSERT_TRUE(
        net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Loaded));  // the newest: `destroyed`
    ASSERT_TRUE(net.admob().raise(AdFormat::Rewarded, "ca-r", AdmobEvent::Loaded));
    destroyed->destroy();
    deleted.reset();
    deliver();
    EXPECT_FALSE(destroyed->isLoaded());

    // Raising now targets the newest live object; none is left for the rewarded unit.
    EXPECT_TRUE(net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Loaded));
    EXPECT_FALSE(net.admob().raise(AdFormat::Rewarded, "ca-r", AdmobEvent::Loaded));
    EXPECT_FALSE(net.admob().raise(AdFormat::Interstitial, "ca-i",
                                   AdmobEvent::EarnedReward));  // not an interstitial event
    deliver();
    EXPECT_EQ(delivered, 1);
}

TEST_F(ScriptedDelivery, AHandlerMayReplaceItsOwnObject) {
    // As a controller does when a show limit starts a reload: the old object goes away inside its own event.
    auto& net = scripted();
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> ad = net.admob().createInterstitial("ca-i");
    int opened = 0;
    ad->onAdOpening = [&] {
        ++opened;
        ad = net.admob().createInterstitial("ca-i");
        ad->loadAd({});
    };
    ad->onAdClosed = [&](const tavo::platform::AdmobEventArgs&) {
        ADD_FAILURE() << "old object closed after replacement";
    };
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Opening);
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Closed);  // queued for the old object
    deliver();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ad->serial(), 2u);
    EXPECT_EQ(net.admob().calls().count("interstitial.load"), 1u);
}

TEST_F(ScriptedDelivery, TopOnEventsReachTheListenerSetAtDelivery) {
    auto& net = scripted();
    auto& client = net.topOn().interstitial();
    TopOnInterstitialEvents first;
    auto second = std::make_unique<TopOnInterstitialEvents>();

    client.setListener(&first);
    client.raise(TopOnInterstitialEvent::Loaded, "u1");
    client.setListener(second.get());  // replaces `first` before delivery
    client.raise(TopOnInterstitialEvent::Loaded, "u2");
    deliver();
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(second->seen, (std::vector<std::string>{"loaded u1", "loaded u2"}));

    // Gone before delivery: dropped, and the client no longer names it.
    client.raise(TopOnInterstitialEvent::Closed, "u1");
    second.reset();
    EXPECT_EQ(client.listener(), nullptr);
    deliver();

    client.setListener(&first);
    client.setListener(nullptr);
    client.raise(TopOnInterstitialEvent::Closed, "u1");
    deliver();
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(net.topOn().calls().of("interstitial.setListener").back().detail, "none");
}

TEST_F(ScriptedDelivery, UnityListenersAndBannerCallbacksOutlivedByTheirEvents) {
    auto& net = scripted();
    UnityEvents staying;
    auto leaving = std::make_unique<UnityEvents>();
    net.unityAds().addListener(&staying);
    net.unityAds().addListener(leaving.get());
    net.unityAds().raiseError("bad");
    leaving.reset();
    deliver();
    EXPECT_EQ(staying.seen, (std::vector<std::string>{"error bad"}));

    int loaded = 0;
    auto owner = std::make_unique<tavo::platform::AdReceiver>();
    net.unityAds().loadBanner("ub", {[&] { ++loaded; }, nullptr, owner.get()});
    EXPECT_TRUE(net.unityAds().raiseBannerLoaded());
    owner.reset();
    deliver();
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(net.unityAds().isReady("ub"));        // the banner loaded all the same
    EXPECT_FALSE(net.unityAds().raiseBannerShown());  // no banner show yet
}

TEST_F(ScriptedDelivery, AThrowingHandlerIsLoggedAndTheRestStillArrive) {
    auto& net = scripted();
    auto ad = net.admob().createInterstitial("ca-i");
    ad->onAdLoaded = [] { throw std::runtime_error("handler broke"); };
    std::vector<std::string> after;
    ad->onAdOpening = [&] { after.push_back("opening"); };
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Loaded);
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Opening);
    deliver();
    EXPECT_EQ(after, (std::vector<std::string>{"opening"}));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"ads: event handler failed: handler broke"}));
}

TEST_F(ScriptedDelivery, DeliveryFromInsideAHandlerDoesNothing) {
    auto& net = scripted();
    auto ad = net.admob().createInterstitial("ca-i");
    std::vector<std::string> seen;
    ad->onAdLoaded = [&] {
        seen.push_back("loaded");
        net.deliverPending();  // must not deliver "opening" from in here
        seen.push_back("after nested");
    };
    ad->onAdOpening = [&] { seen.push_back("opening"); };
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Loaded);
    net.admob().raise(AdFormat::Interstitial, "ca-i", AdmobEvent::Opening);
    deliver();
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "after nested", "opening"}));
}

}  // namespace
}  // namespace adstest
