#include "tavo/adnetworks/AdmobClient.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "AdHub.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace tavo::platform {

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
    AdImpressionValue value;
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
    bool used = false;             // full-screen: its ad was shown; no load since
    bool paid = true;              // banner: the loaded ad's impression was counted
    std::uint64_t refreshRun = 0;  // banner: the refresh chain under way (0: none)
    std::int64_t loadedAt = 0;     // platform-clock ticks of the delivered "loaded"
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
    // Failed loads in a row per ad unit, and when the last one was answered (throttling).
    struct Failures {
        int inRow = 0;
        std::int64_t lastAt = 0;
    };
    std::map<std::string, Failures, std::less<>> failures;
    std::uint64_t nextRefreshRun = 1;

    bool appIdWellFormed() const {
        if (!hub->settings().checkAppIds) return true;
        // "ca-app-pub-" + 16 digits + "~" + 10 digits.
        const std::string& id = hub->settings().admobAppId;
        constexpr std::string_view prefix = "ca-app-pub-";
        if (id.size() != prefix.size() + 16 + 1 + 10 || id.compare(0, prefix.size(), prefix) != 0)
            return false;
        const std::string_view rest = std::string_view(id).substr(prefix.size());
        return shapedAs(rest.substr(0, 16), 16, isDigit) && rest[16] == '~' &&
               shapedAs(rest.substr(17), 10, isDigit);
    }

    // Whether the unit is held back after its failures; counts a load's outcome.
    bool throttled(const std::string& unit) const {
        const auto& st = hub->settings();
        if (!(st.admobThrottleSeconds > 0) || st.admobThrottleAfter <= 0) return false;
        const auto it = failures.find(unit);
        if (it == failures.end() || it->second.inRow < st.admobThrottleAfter) return false;
        return clock().nowTicks() - it->second.lastAt <
               static_cast<std::int64_t>(st.admobThrottleSeconds * TICKS_PER_SECOND);
    }
    void countOutcome(const std::string& unit, bool filled) {
        Failures& f = failures[unit];
        if (filled) {
            f.inRow = 0;
        } else {
            ++f.inRow;
            f.lastAt = clock().nowTicks();
        }
    }

    AdmobAdError loadError(AdHub::LoadEnd end) const {
        switch (end) {
            case AdHub::LoadEnd::NoFill:
                if (!hub->settings().failureMessage.empty())
                    return {numericCode(hub->settings().failureCode, AdmobAdError::NO_FILL),
                            hub->settings().failureMessage};
                return {AdmobAdError::NO_FILL, "No fill."};
            case AdHub::LoadEnd::NetworkError:
                return {AdmobAdError::NETWORK_ERROR, "Network error."};
            case AdHub::LoadEnd::TimedOut:
                return {AdmobAdError::NETWORK_ERROR, "Network error: the request timed out."};
            case AdHub::LoadEnd::Filled:
                break;
        }
        return {};
    }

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
                if (s->loading) s->paid = false;  // a new ad from a load (a refresh has counted its own)
                s->loading = false;
                s->loaded = true;
                s->used = false;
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
        if (s->format != AdFormat::Banner) {
            s->loaded = false;
            s->used = false;
        }
        if (!hub->sandbox()) return;
        const std::string unit(textOf(s->unit));
        AdmobPayload failure;
        bool filled = false;
        bool counts = true;  // the outcome counts towards throttling
        double seconds = 0;
        if (missingUnit(s->unit)) {
            failure.error = AdmobAdError{AdmobAdError::INVALID_REQUEST, "Invalid ad unit id"};
        } else if (!appIdWellFormed()) {
            failure.error = AdmobAdError{AdmobAdError::APP_ID_MISSING,
                                         "App ID missing: the application id is malformed."};
        } else if (throttled(unit)) {
            counts = false;
            failure.error =
                AdmobAdError{AdmobAdError::INVALID_REQUEST,
                             "Too many recently failed requests for ad unit ID: " + unit +
                                 ". You must wait a few seconds before making another ad request."};
        } else {
            const AdHub::LoadDraw draw = hub->drawLoad(AdNetwork::Admob);
            filled = draw.end == AdHub::LoadEnd::Filled;
            seconds = draw.seconds;
            failure.error = loadError(draw.end);
        }
        std::weak_ptr<AdmobAdState> weak = s;
        hub->after(seconds, [this, weak, filled, failure, counts, unit] {
            auto st = weak.lock();
            if (!st || st->destroyed) return;
            if (counts) countOutcome(unit, filled);
            hub->log(label(*st) + (filled ? ": loaded" : ": load failed: " + failure.error.message));
            raise(st, filled ? AdmobEvent::Loaded : AdmobEvent::FailedToLoad, failure);
        });
    }

    // The impression of a shown ad: its value, raised as "paid".
    void paid(const std::shared_ptr<AdmobAdState>& s) {
        AdmobPayload payload;
        payload.value = hub->impression(AdNetwork::Admob, s->format);
        raise(s, AdmobEvent::Paid, payload);
    }

    std::shared_ptr<AdmobAdState> live(const AdmobAdState& s) const {
        for (const auto& w : objects)
            if (auto st = w.lock(); st.get() == &s) return st;
        return nullptr;
    }

    // Banner refresh: one chain per time on screen; each step a load by the network.
    void scheduleRefresh(const std::shared_ptr<AdmobAdState>& s) {
        const double every = refreshInterval(hub->settings().admobBannerRefreshSeconds, 30, 120);
        if (!(every > 0) || s->refreshRun != 0) return;
        s->refreshRun = nextRefreshRun++;
        refreshAfter(s, every);
    }
    void refreshAfter(const std::shared_ptr<AdmobAdState>& s, double seconds) {
        std::weak_ptr<AdmobAdState> weak = s;
        const std::uint64_t run = s->refreshRun;
        hub->after(seconds, [this, weak, run] {
            auto st = weak.lock();
            if (!st || st->destroyed || st->refreshRun != run) return;
            if (!st->onScreen) {
                st->refreshRun = 0;
                return;
            }
            hub->whenForeground([this, weak, run] {
                auto again = weak.lock();
                if (again && !again->destroyed && again->refreshRun == run && again->onScreen) refresh(again);
            });
        });
    }
    void refresh(const std::shared_ptr<AdmobAdState>& s) {
        hub->log(label(*s) + ": refreshing");
        const AdHub::LoadDraw draw = hub->drawLoad(AdNetwork::Admob);
        const bool filled = draw.end == AdHub::LoadEnd::Filled;
        AdmobPayload failure;
        failure.error = loadError(draw.end);
        std::weak_ptr<AdmobAdState> weak = s;
        const std::uint64_t run = s->refreshRun;
        hub->after(draw.seconds, [this, weak, run, filled, failure] {
            auto st = weak.lock();
            if (!st || st->destroyed) return;
            hub->log(label(*st) + (filled ? ": refreshed" : ": refresh failed: " + failure.error.message));
            if (filled) {
                st->paid = false;  // a new ad: its impression counts once on screen
                raise(st, AdmobEvent::Loaded, {});
                if (st->onScreen) {
                    st->paid = true;
                    paid(st);
                    if (hub->chance(hub->settings().clickRate)) raise(st, AdmobEvent::LeavingApplication, {});
                }
            } else {
                raise(st, AdmobEvent::FailedToLoad, failure);
            }
            if (st->refreshRun == run) {
                const double every = refreshInterval(hub->settings().admobBannerRefreshSeconds, 30, 120);
                refreshAfter(st, every);
            }
        });
    }

    void presentBanner(AdmobAdState& s) {
        if (!hub->sandbox() || s.onScreen) return;
        s.onScreen = true;
        hub->presenter().showBanner(
            display(s), s.position == AdmobAdPosition::Top ? BannerSide::Top : BannerSide::Bottom);
        auto st = live(s);
        if (!st) return;
        if (!s.paid) {
            s.paid = true;
            paid(st);
        }
        if (hub->chance(hub->settings().clickRate)) raise(st, AdmobEvent::LeavingApplication, {});
        scheduleRefresh(st);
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
        auto refuse = [&](int code, const std::string& message, const std::string& why) {
            hub->log(label(*s) + ": show " + why);
            if (hub->sandbox())
                raise(s, AdmobEvent::FailedToShow, AdmobPayload{AdmobAdError{code, message}, {}, {}});
        };
        if (!s->loaded) {
            if (s->used)
                refuse(AdmobAdError::AD_REUSED, "The ad has already been shown.",
                       "ignored, the ad was shown already");
            else
                refuse(AdmobAdError::NOT_READY, "The ad is not ready.", "ignored, no ad is loaded");
            return;
        }
        if (hub->sandbox() && !hub->foreground()) {
            refuse(AdmobAdError::APP_NOT_IN_FOREGROUND, "The app is not in the foreground.",
                   "refused, the application is in the background");
            return;
        }
        if (hub->sandbox() && hub->fullScreenOnScreen() > 0) {
            refuse(AdmobAdError::APP_NOT_IN_FOREGROUND,
                   "The app is not in the foreground: another full-screen ad is on screen.",
                   "refused, another full-screen ad is on screen");
            return;
        }
        s->loaded = false;  // a full-screen ad is shown once
        s->used = true;
        if (!hub->sandbox()) return;
        if (hub->expired(s->loadedAt, hub->settings().admobAdLifetimeSeconds)) {
            hub->log(label(*s) + ": show failed, the ad has expired");
            raise(s, AdmobEvent::FailedToShow,
                  AdmobPayload{AdmobAdError{AdmobAdError::NOT_READY, "The ad has expired"}, {}, {}});
            return;
        }
        if (hub->chance(hub->settings().showFailureRate)) {
            hub->log(label(*s) + ": show failed: Internal error");
            raise(s, AdmobEvent::FailedToShow,
                  AdmobPayload{AdmobAdError{AdmobAdError::INTERNAL_ERROR, "Internal error"}, {}, {}});
            return;
        }
        raise(s, AdmobEvent::Opening, {});
        paid(s);
        if (s->format == AdFormat::Interstitial && hub->chance(hub->settings().clickRate))
            raise(s, AdmobEvent::LeavingApplication, {});
        std::weak_ptr<AdmobAdState> weak = s;
        hub->presentFullScreen(display(*s), [this, weak](AdEnding e) {
            auto st = weak.lock();
            if (!st) return;
            if (st->format == AdFormat::Rewarded && e == AdEnding::Completed)
                raise(st, AdmobEvent::EarnedReward, {});
            raise(st, AdmobEvent::Closed, {});
        });
    }

    void hide(const std::shared_ptr<AdmobAdState>& s) {
        record(*s, "hide");
        if (s->destroyed) return;
        s->wanted = false;
        if (s->onScreen) hub->presenter().hideBanner(display(*s));
        s->onScreen = false;
        s->refreshRun = 0;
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
        s->refreshRun = 0;
    }

    // The process ends: its banners leave the screen with it.
    void endApplication() {
        for (const auto& w : objects)
            if (auto st = w.lock(); st && st->onScreen) {
                st->onScreen = false;
                hub->presenter().hideBanner(display(*st));
            }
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
        case AdmobEvent::Paid:
            if (auto h = onAdPaid) h(p.value);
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
    std::weak_ptr<detail::AdmobCore> weak = m_impl->core;
    m_impl->core->hub->onEnd([weak] {
        if (auto core = weak.lock()) core->endApplication();
    });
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
    AdmobInitializationStatus status{core.hub->sandbox() ? "AdMob initialised: sandbox"
                                                         : "AdMob initialised: scripted"};
    if (core.hub->sandbox() && !core.appIdWellFormed()) {
        status = AdmobInitializationStatus{"AdMob initialisation failed: the application id \"" +
                                               core.hub->settings().admobAppId + "\" is malformed",
                                           false};
        core.hub->log("ads: " + status.description);
    }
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
                        const std::string& message, int code) {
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
        payload.error = AdmobAdError{code, message};
        core.raise(s, event, std::move(payload));
        return true;
    }
    return false;
}

bool AdmobClient::raisePaid(AdFormat format, const OptString& adUnitId, const AdImpressionValue& value) {
    auto& core = *m_impl->core;
    for (auto it = core.objects.rbegin(); it != core.objects.rend(); ++it) {
        auto s = it->lock();
        if (!s || s->destroyed || s->format != format || s->unit != adUnitId) continue;
        detail::AdmobPayload payload;
        payload.value = value;
        core.raise(s, AdmobEvent::Paid, std::move(payload));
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

}  // namespace tavo::platform
