#include "tavo/adnetworks/AdmobClient.h"

#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "AdHub.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace platform {

std::string AdmobAdError::toString() const {
    return "code " + std::to_string(code) + ": " + message;
}

std::string AdmobReward::toString() const {
    char amountText[32];
    std::snprintf(amountText, sizeof amountText, "%g", amount);
    return "Reward type=" + type + " amount=" + amountText;
}

namespace detail {

// What an event carries to the object's handlers.
struct AdmobPayload {
    AdmobAdError error;
    AdmobReward reward;
};

struct AdmobCore;

// The network's side of one ad object; it outlives the object while events for it are queued.
struct AdmobAdState {
    std::weak_ptr<AdmobCore> core;
    AdFormat format = AdFormat::Interstitial;
    OptString unit;
    std::uint64_t serial = 0;
    AdmobAdPosition position = AdmobAdPosition::Bottom;
    bool loading = false;
    bool loaded = false;
    bool wanted = false;    // banner: show() asked for it, no hide() since
    bool onScreen = false;  // banner: handed to the presenter
    bool destroyed = false;
    std::int64_t loadedAt = 0;  // platform-clock ticks of the delivered "loaded"
    // Calls the owning object's handler; cleared when the object goes away.
    std::function<void(AdmobEvent, const AdmobPayload&)> dispatch;
};

struct AdmobCore {
    std::shared_ptr<AdHub> hub;
    AdCallLog calls;
    std::vector<std::weak_ptr<AdmobAdState>> objects;
    std::uint64_t nextSerial = 1;
    struct PendingInit {
        std::function<void(const AdmobInitializationStatus&)> onComplete;
        GuardToken guard;
    };
    std::vector<PendingInit> pendingInits;

    void record(const AdmobAdState& s, std::string_view op, std::string detail = {}) {
        std::string name(adFormatName(s.format));
        name += '.';
        name += op;
        hub->record(calls, AdNetwork::Admob, AdCall{std::move(name), s.unit, std::move(detail), s.serial});
    }

    std::string label(const AdmobAdState& s) const {
        std::string l = "ads: AdMob ";
        l += adFormatName(s.format);
        l += ' ';
        l += textOf(s.unit);
        return l;
    }

    AdDisplay display(const AdmobAdState& s) const {
        return AdDisplay{AdNetwork::Admob, s.format, std::string(textOf(s.unit)), s.serial};
    }

    // Queues `event` for the object; its effect on readiness happens at delivery.
    void raise(const std::shared_ptr<AdmobAdState>& state, AdmobEvent event, AdmobPayload payload) {
        std::weak_ptr<AdmobAdState> weak = state;
        hub->post([this, weak, event, payload = std::move(payload)] {
            auto s = weak.lock();
            if (!s || s->destroyed) return;
            if (event == AdmobEvent::Loaded) {
                s->loading = false;
                s->loaded = true;
                s->loadedAt = clock().nowTicks();
                if (s->format == AdFormat::Banner && s->wanted) presentBanner(*s);
            } else if (event == AdmobEvent::FailedToLoad) {
                s->loading = false;
                if (s->format != AdFormat::Banner) s->loaded = false;
            }
            auto dispatch = s->dispatch;  // the handler may end the object
            if (dispatch) dispatch(event, payload);
        });
    }

    static int failureCode(const std::string& code) {
        int value = 3;
        auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
        if (ec != std::errc() || p != code.data() + code.size()) value = 3;
        return value;
    }

    void load(const std::shared_ptr<AdmobAdState>& s) {
        record(*s, "load");
        if (s->destroyed) {
            hub->log(label(*s) + ": load ignored, the object was destroyed");
            return;
        }
        if (s->loading) {
            hub->log(label(*s) + ": load ignored, a load is under way");
            return;
        }
        s->loading = true;
        if (s->format != AdFormat::Banner) s->loaded = false;
        if (!hub->sandbox()) return;
        AdmobPayload failure;
        bool filled;
        if (missingUnit(s->unit)) {
            filled = false;
            failure.error = AdmobAdError{1, "Invalid ad unit id"};
        } else {
            filled = hub->drawFill();
            failure.error =
                AdmobAdError{failureCode(hub->settings().failureCode), hub->settings().failureMessage};
        }
        std::weak_ptr<AdmobAdState> weak = s;
        hub->after(hub->latency(), [this, weak, filled, failure] {
            auto st = weak.lock();
            if (!st || st->destroyed) return;
            hub->log(label(*st) + (filled ? ": loaded" : ": load failed: " + failure.error.message));
            raise(st, filled ? AdmobEvent::Loaded : AdmobEvent::FailedToLoad, failure);
        });
    }

    void presentBanner(AdmobAdState& s) {
        if (!hub->sandbox() || s.onScreen) return;
        s.onScreen = true;
        hub->presenter().showBanner(
            display(s), s.position == AdmobAdPosition::Top ? BannerSide::Top : BannerSide::Bottom);
        if (hub->chance(hub->settings().clickRate)) {
            for (const auto& w : objects)
                if (auto st = w.lock(); st.get() == &s) raise(st, AdmobEvent::LeavingApplication, {});
        }
    }

    void show(const std::shared_ptr<AdmobAdState>& s) {
        record(*s, "show");
        if (s->destroyed) {
            hub->log(label(*s) + ": show ignored, the object was destroyed");
            return;
        }
        if (s->format == AdFormat::Banner) {
            s->wanted = true;
            if (s->loaded)
                presentBanner(*s);
            else
                hub->log(label(*s) + ": not loaded yet, shown once it loads");
            return;
        }
        if (!s->loaded) {
            hub->log(label(*s) + ": show ignored, no ad is loaded");
            if (hub->sandbox() && s->format == AdFormat::Rewarded)
                raise(s, AdmobEvent::FailedToShow, AdmobPayload{AdmobAdError{4, "Ad is not ready"}, {}});
            return;
        }
        s->loaded = false;  // a full-screen ad is shown once
        if (!hub->sandbox()) return;
        if (hub->expired(s->loadedAt, hub->settings().admobAdLifetimeSeconds)) {
            hub->log(label(*s) + ": show failed, the ad has expired");
            raise(s, AdmobEvent::FailedToShow, AdmobPayload{AdmobAdError{2, "The ad has expired"}, {}});
            return;
        }
        if (hub->chance(hub->settings().showFailureRate)) {
            hub->log(label(*s) + ": show failed: Internal error");
            raise(s, AdmobEvent::FailedToShow, AdmobPayload{AdmobAdError{0, "Internal error"}, {}});
            return;
        }
        raise(s, AdmobEvent::Opening, {});
        if (s->format == AdFormat::Interstitial && hub->chance(hub->settings().clickRate))
            raise(s, AdmobEvent::LeavingApplication, {});
        std::weak_ptr<AdmobAdState> weak = s;
        std::weak_ptr<AdHub> weakHub = hub;
        hub->presenter().presentFullScreen(
            display(*s), AdPresentation(
                             display(*s),
                             [this, weak, weakHub](AdEnding e) {
                                 auto h = weakHub.lock();
                                 auto st = weak.lock();
                                 if (!h || !h->open() || !st) return false;
                                 if (st->format == AdFormat::Rewarded && e == AdEnding::Completed)
                                     raise(st, AdmobEvent::EarnedReward, {});
                                 raise(st, AdmobEvent::Closed, {});
                                 return true;
                             },
                             hub->lifetime()));
    }

    void hide(const std::shared_ptr<AdmobAdState>& s) {
        record(*s, "hide");
        if (s->destroyed) return;
        s->wanted = false;
        if (s->onScreen) hub->presenter().hideBanner(display(*s));
        s->onScreen = false;
    }

    // Ends the object; `recorded`: an explicit destroy() (the destructor ends it quietly).
    void destroy(const std::shared_ptr<AdmobAdState>& s, bool recorded) {
        if (recorded) record(*s, "destroy");
        if (s->destroyed) return;
        s->destroyed = true;
        s->loaded = false;
        s->loading = false;
        s->dispatch = nullptr;
        if (s->onScreen && hub->open()) hub->presenter().hideBanner(display(*s));
        s->onScreen = false;
        s->wanted = false;
    }

    std::shared_ptr<AdmobAdState> create(AdFormat format, const OptString& unit, std::string detail) {
        auto s = std::make_shared<AdmobAdState>();
        s->format = format;
        s->unit = unit;
        s->serial = nextSerial++;
        std::erase_if(objects, [](const std::weak_ptr<AdmobAdState>& w) { return w.expired(); });
        objects.push_back(s);
        record(*s, "create", std::move(detail));
        return s;
    }
};

// Runs `f` with the core when the object's network is still there.
template <typename F>
void withCore(const std::shared_ptr<AdmobAdState>& s, F&& f) {
    if (auto core = s->core.lock()) f(*core);
}

}  // namespace detail

using detail::AdmobAdState;
using detail::AdmobPayload;

// ---- every ad object -------------------------------------------------------------------------------------

AdmobAd::AdmobAd(std::shared_ptr<AdmobAdState> state) : m_state(std::move(state)) {}

AdmobAd::~AdmobAd() {
    detail::withCore(m_state, [&](detail::AdmobCore& c) { c.destroy(m_state, false); });
    m_state->dispatch = nullptr;
    m_state->destroyed = true;
}

void AdmobAd::loadAd(const AdmobAdRequest&) {
    detail::withCore(m_state, [&](detail::AdmobCore& c) { c.load(m_state); });
}
void AdmobAd::show() {
    detail::withCore(m_state, [&](detail::AdmobCore& c) { c.show(m_state); });
}
void AdmobAd::destroy() {
    detail::withCore(m_state, [&](detail::AdmobCore& c) { c.destroy(m_state, true); });
    m_state->destroyed = true;
    m_state->dispatch = nullptr;
}
const OptString& AdmobAd::adUnitId() const {
    return m_state->unit;
}
std::uint64_t AdmobAd::serial() const {
    return m_state->serial;
}
bool AdmobAd::destroyed() const {
    return m_state->destroyed;
}

bool AdmobAd::isLoaded() const {
    return !m_state->destroyed && m_state->loaded;
}

bool AdmobAd::dispatchCommon(AdmobEvent e, const AdmobPayload& p) {
    switch (e) {
        case AdmobEvent::Loaded:
            if (auto h = onAdLoaded) h();
            return true;
        case AdmobEvent::FailedToLoad:
            if (auto h = onAdFailedToLoad) h(p.error);
            return true;
        case AdmobEvent::Opening:
            if (auto h = onAdOpening) h();
            return true;
        case AdmobEvent::Closed:
            if (auto h = onAdClosed) h(AdmobEventArgs{});
            return true;
        default:
            return false;
    }
}

// ---- banner view ----------------------------------------------------------------------------------------

AdmobBannerView::AdmobBannerView(std::shared_ptr<AdmobAdState> state) : AdmobAd(std::move(state)) {
    m_state->dispatch = [this](AdmobEvent e, const AdmobPayload& p) {
        if (dispatchCommon(e, p)) return;
        if (e == AdmobEvent::LeavingApplication)
            if (auto h = onAdLeavingApplication) h();
    };
}

void AdmobBannerView::hide() {
    detail::withCore(m_state, [&](detail::AdmobCore& c) { c.hide(m_state); });
}

// ---- interstitial ---------------------------------------------------------------------------------------

AdmobInterstitialAd::AdmobInterstitialAd(std::shared_ptr<AdmobAdState> state) : AdmobAd(std::move(state)) {
    m_state->dispatch = [this](AdmobEvent e, const AdmobPayload& p) {
        if (dispatchCommon(e, p)) return;
        if (e == AdmobEvent::FailedToShow) {
            if (auto h = onAdFailedToShow) h(p.error);
        } else if (e == AdmobEvent::LeavingApplication) {
            if (auto h = onAdLeavingApplication) h();
        }
    };
}

// ---- rewarded -------------------------------------------------------------------------------------------

AdmobRewardedAd::AdmobRewardedAd(std::shared_ptr<AdmobAdState> state) : AdmobAd(std::move(state)) {
    m_state->dispatch = [this](AdmobEvent e, const AdmobPayload& p) {
        if (dispatchCommon(e, p)) return;
        if (e == AdmobEvent::FailedToShow) {
            if (auto h = onAdFailedToShow) h(p.error);
        } else if (e == AdmobEvent::EarnedReward) {
            if (auto h = onUserEarnedReward) h(p.reward);
        }
    };
}

// ---- client ---------------------------------------------------------------------------------------------

struct AdmobClient::Impl {
    std::shared_ptr<detail::AdmobCore> core;
};

AdmobClient::AdmobClient(std::shared_ptr<detail::AdHub> hub) : m_impl(std::make_unique<Impl>()) {
    m_impl->core = std::make_shared<detail::AdmobCore>();
    m_impl->core->hub = std::move(hub);
}

AdmobClient::~AdmobClient() = default;

void AdmobClient::initialize(std::function<void(const AdmobInitializationStatus&)> onComplete,
                             const AdReceiver* guard) {
    auto& core = *m_impl->core;
    core.hub->record(core.calls, AdNetwork::Admob, AdCall{"initialize", std::nullopt, {}, 0});
    core.pendingInits.push_back({std::move(onComplete), detail::GuardToken(guard)});
    if (core.hub->sandbox()) raiseInitializationComplete();
}

bool AdmobClient::raiseInitializationComplete() {
    auto& core = *m_impl->core;
    if (core.pendingInits.empty()) return false;
    const AdmobInitializationStatus status{core.hub->sandbox() ? "AdMob initialised: sandbox"
                                                               : "AdMob initialised: scripted"};
    for (auto& p : core.pendingInits) {
        core.hub->post([p = std::move(p), status] {
            if (p.onComplete && p.guard.alive()) p.onComplete(status);
        });
    }
    core.pendingInits.clear();
    return true;
}

std::unique_ptr<AdmobBannerView> AdmobClient::createBannerView(const OptString& adUnitId, AdmobAdSize size,
                                                               AdmobAdPosition position) {
    auto& core = *m_impl->core;
    auto s = core.create(AdFormat::Banner, adUnitId,
                         "size=" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                             (position == AdmobAdPosition::Top ? " position=top" : " position=bottom"));
    s->position = position;
    s->core = m_impl->core;
    return std::unique_ptr<AdmobBannerView>(new AdmobBannerView(std::move(s)));
}

std::unique_ptr<AdmobInterstitialAd> AdmobClient::createInterstitial(const OptString& adUnitId) {
    auto s = m_impl->core->create(AdFormat::Interstitial, adUnitId, {});
    s->core = m_impl->core;
    return std::unique_ptr<AdmobInterstitialAd>(new AdmobInterstitialAd(std::move(s)));
}

std::unique_ptr<AdmobRewardedAd> AdmobClient::createRewarded(const OptString& adUnitId) {
    auto s = m_impl->core->create(AdFormat::Rewarded, adUnitId, {});
    s->core = m_impl->core;
    return std::unique_ptr<AdmobRewardedAd>(new AdmobRewardedAd(std::move(s)));
}

bool AdmobClient::raise(AdFormat format, const OptString& adUnitId, AdmobEvent event,
                        const std::string& message) {
    bool fits = true;
    switch (event) {
        case AdmobEvent::LeavingApplication:
            fits = format != AdFormat::Rewarded;
            break;
        case AdmobEvent::FailedToShow:
            fits = format != AdFormat::Banner;
            break;
        case AdmobEvent::EarnedReward:
            fits = format == AdFormat::Rewarded;
            break;
        default:
            break;
    }
    if (!fits) return false;
    auto& core = *m_impl->core;
    for (auto it = core.objects.rbegin(); it != core.objects.rend(); ++it) {
        auto s = it->lock();
        if (!s || s->destroyed || s->format != format || s->unit != adUnitId) continue;
        detail::AdmobPayload payload;
        payload.error = AdmobAdError{0, message};
        core.raise(s, event, std::move(payload));
        return true;
    }
    return false;
}

const AdCallLog& AdmobClient::calls() const {
    return m_impl->core->calls;
}
AdCallLog& AdmobClient::calls() {
    return m_impl->core->calls;
}

}  // namespace platform
