#include "tavo/adnetworks/TopOnClient.h"

#include <functional>
#include <optional>
#include <utility>

#include "AdHub.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace tavo::platform {

std::string describeExtras(const TopOnExtras& extras) {
    std::string out;
    for (const auto& [key, value] : extras) {
        if (!out.empty()) out += ", ";
        out += key;
        out += '=';
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            out += std::to_string(*i);
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            out += *s;
        } else if (const auto* z = std::get_if<TopOnSize>(&value)) {
            out += std::to_string(z->width) + "x" + std::to_string(z->height) +
                   (z->usesPixels ? " pixels" : " dp");
        }
    }
    return out;
}

namespace detail {

struct TopOnUnitState {
    bool loading = false;
    bool loaded = false;   // holds an ad (full-screen: not yet shown)
    bool visible = false;  // banner on screen
    bool hidden = false;   // banner hidden by hide()
    TopOnBannerPosition position = TopOnBannerPosition::Bottom;
    std::int64_t loadedAt = 0;             // platform-clock ticks of the delivered "load succeeded"
    bool paid = true;                      // banner: the held ad's impression was counted
    std::uint64_t refreshRun = 0;          // banner: the refresh chain under way (0: none)
    std::optional<std::int64_t> failedAt;  // when the last load failed (the load-failure interval)
};

}  // namespace detail

using UnitState = detail::TopOnUnitState;

// The parts every format client shares: its units, its one listener and the way events reach it.
struct TopOnFormatCore {
    std::shared_ptr<detail::AdHub> hub;
    AdCallLog* calls = nullptr;
    const bool* initialised = nullptr;
    const bool* initRefused = nullptr;  // init() was given a malformed app id or key
    AdFormat format;
    AdReceiver* listener = nullptr;
    std::weak_ptr<const void> listenerLife;
    std::map<std::string, UnitState, std::less<>> units;

    TopOnFormatCore(std::shared_ptr<detail::AdHub> h, AdCallLog* c, const bool* init, const bool* refused,
                    AdFormat f)
        : hub(std::move(h)), calls(c), initialised(init), initRefused(refused), format(f) {}

    TopOnError loadError(detail::AdHub::LoadEnd end) const {
        using End = detail::AdHub::LoadEnd;
        switch (end) {
            case End::NoFill:
                if (!hub->settings().failureMessage.empty())
                    return {hub->settings().failureCode, hub->settings().failureMessage};
                return {"4001", "No fill"};
            case End::NetworkError:
                return {"1001", "Network error"};
            case End::TimedOut:
                return {"2001", "Load timeout"};
            case End::Filled:
                break;
        }
        return {};
    }

    // Whether the unit is within its load-failure interval.
    bool inFailInterval(const UnitState& u) const {
        const double interval = hub->settings().topOnLoadFailIntervalSeconds;
        return interval > 0 && u.failedAt &&
               clock().nowTicks() - *u.failedAt < static_cast<std::int64_t>(interval * TICKS_PER_SECOND);
    }

    void record(std::string_view op, const OptString& unit, std::string detail = {}) {
        std::string name(adFormatName(format));
        name += '.';
        name += op;
        hub->record(*calls, AdNetwork::TopOn, AdCall{std::move(name), unit, std::move(detail), 0});
    }

    std::string label(std::string_view unit) const {
        std::string l = "ads: TopOn ";
        l += adFormatName(format);
        l += ' ';
        l += unit;
        return l;
    }

    UnitState& unit(const OptString& id) { return units[std::string(textOf(id))]; }

    AdReceiver* currentListener() const { return listenerLife.expired() ? nullptr : listener; }

    void setListener(AdReceiver* l) {
        listener = l;
        listenerLife = l ? l->lifetime() : std::weak_ptr<const void>();
    }

    // Queues an event: `effect` updates the unit at delivery, then `call` runs with the listener set then.
    void post(std::string unitId, std::function<void(UnitState&)> effect,
              std::function<void(AdReceiver&)> call) {
        hub->post([this, unitId = std::move(unitId), effect = std::move(effect), call = std::move(call)] {
            if (effect) effect(units[unitId]);
            if (AdReceiver* l = currentListener()) call(*l);
        });
    }

    // Sandbox load; `succeeded` / `failed` queue the format's events.
    void load(const OptString& id, const TopOnExtras& extras,
              std::function<void(const std::string&)> succeeded,
              std::function<void(const std::string&, const TopOnError&)> failed) {
        record("load", id, describeExtras(extras));
        UnitState& u = unit(id);
        if (u.loading) {
            hub->log(label(textOf(id)) + ": load ignored, a load is under way");
            return;
        }
        u.loading = true;
        if (!hub->sandbox()) return;
        const std::string unitId(textOf(id));
        bool filled = false;
        bool startsInterval = false;  // a failure from the network starts the load-failure interval
        double seconds = hub->latency();
        TopOnError error;
        if (detail::missingUnit(id)) {
            error = TopOnError{"2", "Invalid placement id"};
        } else if (*initRefused) {
            error = TopOnError{"3002", "AppId or AppKey is invalid"};
        } else if (!*initialised) {
            error = TopOnError{"1", "TopOn is not initialised"};
        } else if (format != AdFormat::Banner && u.loaded) {
            filled = true;  // an unshown ad is still there
        } else if (inFailInterval(u)) {
            seconds = 0;
            error = TopOnError{"2005", "Load failed recently, retry after the load fail interval"};
        } else {
            const detail::AdHub::LoadDraw draw = hub->drawLoad(AdNetwork::TopOn);
            filled = draw.end == detail::AdHub::LoadEnd::Filled;
            startsInterval = !filled;
            seconds = draw.seconds;
            error = loadError(draw.end);
        }
        hub->after(seconds, [this, unitId, filled, startsInterval, error, succeeded, failed] {
            if (startsInterval) units[unitId].failedAt = clock().nowTicks();
            hub->log(label(unitId) + (filled ? ": loaded" : ": load failed: " + error.message));
            if (filled)
                succeeded(unitId);
            else
                failed(unitId, error);
        });
    }

    static void loadedEffect(UnitState& u) {
        if (u.loading) u.paid = false;  // a new ad from a load (a refresh counts its own)
        u.loading = false;
        u.loaded = true;
        u.loadedAt = clock().nowTicks();
        u.failedAt.reset();
    }
    static void failedEffect(UnitState& u) { u.loading = false; }

    // A full-screen show: answers nothing when the unit's ad goes on screen (it is used up), else the failure
    // the network reports (the ad is gone as well).
    std::optional<TopOnError> takeAd(const OptString& id) {
        record("show", id);
        UnitState& u = unit(id);
        if (!u.loaded) {
            hub->log(label(textOf(id)) + ": show ignored, no ad is loaded");
            return TopOnError{"4", "Ad is not ready"};
        }
        if (hub->sandbox() && hub->fullScreenOnScreen() > 0) {
            hub->log(label(textOf(id)) + ": show refused, another full-screen ad is on screen");
            return TopOnError{TOPON_ANOTHER_AD_SHOWING, "Another full-screen ad is showing"};  // the ad stays
        }
        u.loaded = false;
        if (!hub->sandbox()) return std::nullopt;
        if (hub->expired(u.loadedAt, hub->settings().topOnAdLifetimeSeconds)) {
            hub->log(label(textOf(id)) + ": show failed, the ad has expired");
            return TopOnError{"4006", "Ad has expired"};
        }
        if (hub->chance(hub->settings().showFailureRate)) {
            hub->log(label(textOf(id)) + ": show failed: Internal error");
            return TopOnError{"5", "Internal error"};
        }
        return std::nullopt;
    }

    AdDisplay display(const std::string& unitId) const {
        return AdDisplay{AdNetwork::TopOn, format, unitId, 0};
    }

    void present(const std::string& unitId, std::function<void(AdEnding)> ending) {
        hub->presentFullScreen(display(unitId), std::move(ending));
    }
};

// ---- banner ---------------------------------------------------------------------------------------------

struct TopOnBannerClient::Impl : TopOnFormatCore {
    using TopOnFormatCore::TopOnFormatCore;
    TopOnBannerListener* typed = nullptr;
    std::uint64_t nextRefreshRun = 1;

    void revenue(const std::string& unitId, const AdImpressionValue& value) {
        post(unitId, nullptr, [this, unitId, value](AdReceiver&) { typed->onBannerRevenue(unitId, value); });
    }
    // The banner's held ad goes on screen: its impression counts once.
    void onScreen(const std::string& unitId) {
        UnitState& u = units[unitId];
        if (!u.paid) {
            u.paid = true;
            revenue(unitId, hub->impression(AdNetwork::TopOn, AdFormat::Banner));
        }
        scheduleRefresh(unitId);
    }

    double refreshEvery() const {
        return detail::refreshInterval(hub->settings().topOnBannerRefreshSeconds, 10, 180);
    }
    void scheduleRefresh(const std::string& unitId) {
        UnitState& u = units[unitId];
        if (!(refreshEvery() > 0) || u.refreshRun != 0) return;
        u.refreshRun = nextRefreshRun++;
        refreshAfter(unitId, u.refreshRun, refreshEvery());
    }
    void refreshAfter(const std::string& unitId, std::uint64_t run, double seconds) {
        hub->after(seconds, [this, unitId, run] {
            UnitState& u = units[unitId];
            if (u.refreshRun != run) return;
            if (!u.visible || !u.loaded) {
                u.refreshRun = 0;
                return;
            }
            hub->whenForeground([this, unitId, run] {
                const UnitState& again = units[unitId];
                if (again.refreshRun == run && again.visible && again.loaded) refresh(unitId, run);
            });
        });
    }
    void refresh(const std::string& unitId, std::uint64_t run) {
        hub->log(label(unitId) + ": refreshing");
        const detail::AdHub::LoadDraw draw = hub->drawLoad(AdNetwork::TopOn);
        const bool filled = draw.end == detail::AdHub::LoadEnd::Filled;
        const TopOnError error = loadError(draw.end);
        hub->after(draw.seconds, [this, unitId, run, filled, error] {
            UnitState& u = units[unitId];
            if (u.refreshRun != run) return;  // hidden or removed since
            hub->log(label(unitId) + (filled ? ": refreshed" : ": refresh failed: " + error.message));
            if (filled) {
                raise(TopOnBannerEvent::AutoRefreshed, unitId, {});
                revenue(unitId, hub->impression(AdNetwork::TopOn, AdFormat::Banner));
                if (hub->chance(hub->settings().clickRate)) raise(TopOnBannerEvent::Clicked, unitId, {});
            } else {
                raise(TopOnBannerEvent::AutoRefreshFailed, unitId, error);
            }
            refreshAfter(unitId, run, refreshEvery());
        });
    }

    void raise(TopOnBannerEvent event, const std::string& unitId, const TopOnError& error) {
        std::function<void(UnitState&)> effect;
        if (event == TopOnBannerEvent::Loaded) effect = loadedEffect;
        if (event == TopOnBannerEvent::LoadFailed) effect = failedEffect;
        post(unitId, effect, [this, event, unitId, error](AdReceiver&) {
            TopOnBannerListener& l = *typed;
            switch (event) {
                case TopOnBannerEvent::Loaded:
                    l.onBannerLoaded(unitId);
                    break;
                case TopOnBannerEvent::LoadFailed:
                    l.onBannerLoadFailed(unitId, error);
                    break;
                case TopOnBannerEvent::Impression:
                    l.onBannerImpression(unitId);
                    break;
                case TopOnBannerEvent::Clicked:
                    l.onBannerClicked(unitId);
                    break;
                case TopOnBannerEvent::AutoRefreshed:
                    l.onBannerAutoRefreshed(unitId);
                    break;
                case TopOnBannerEvent::AutoRefreshFailed:
                    l.onBannerAutoRefreshFailed(unitId, error);
                    break;
                case TopOnBannerEvent::Closed:
                    l.onBannerClosed(unitId);
                    break;
                case TopOnBannerEvent::CloseButtonTapped:
                    l.onBannerCloseButtonTapped(unitId);
                    break;
            }
        });
    }
};

void TopOnBannerClient::setListener(TopOnBannerListener* listener) {
    m_impl.record("setListener", std::nullopt, listener ? "" : "none");
    m_impl.setListener(listener);
    m_impl.typed = listener;
}

TopOnBannerListener* TopOnBannerClient::listener() const {
    return m_impl.currentListener() ? m_impl.typed : nullptr;
}

void TopOnBannerClient::load(const OptString& unit, const TopOnExtras& extras) {
    m_impl.load(
        unit, extras, [this](const std::string& u) { m_impl.raise(TopOnBannerEvent::Loaded, u, {}); },
        [this](const std::string& u, const TopOnError& e) {
            m_impl.raise(TopOnBannerEvent::LoadFailed, u, e);
        });
}

void TopOnBannerClient::show(const OptString& unit, TopOnBannerPosition position) {
    m_impl.record("show", unit, position == TopOnBannerPosition::Top ? "top" : "bottom");
    UnitState& u = m_impl.unit(unit);
    if (!u.loaded) {
        m_impl.hub->log(m_impl.label(textOf(unit)) + ": show ignored, no banner is loaded");
        return;
    }
    const bool wasVisible = u.visible;
    const bool moved = u.position != position;
    u.visible = true;
    u.hidden = false;
    u.position = position;
    if (!m_impl.hub->sandbox()) return;
    const std::string unitId(textOf(unit));
    if (!wasVisible || moved)
        m_impl.hub->presenter().showBanner(m_impl.display(unitId), position == TopOnBannerPosition::Top
                                                                       ? BannerSide::Top
                                                                       : BannerSide::Bottom);
    m_impl.raise(TopOnBannerEvent::Impression, unitId, {});
    if (!wasVisible) m_impl.onScreen(unitId);
    if (!wasVisible && m_impl.hub->chance(m_impl.hub->settings().clickRate))
        m_impl.raise(TopOnBannerEvent::Clicked, unitId, {});
}

void TopOnBannerClient::showAgain(const OptString& unit) {
    m_impl.record("showAgain", unit);
    UnitState& u = m_impl.unit(unit);
    if (!u.loaded || !u.hidden) {
        m_impl.hub->log(m_impl.label(textOf(unit)) + ": show again ignored, no hidden banner");
        return;
    }
    u.hidden = false;
    u.visible = true;
    if (m_impl.hub->sandbox()) {
        m_impl.hub->presenter().showBanner(
            m_impl.display(std::string(textOf(unit))),
            u.position == TopOnBannerPosition::Top ? BannerSide::Top : BannerSide::Bottom);
        m_impl.onScreen(std::string(textOf(unit)));
    }
}

void TopOnBannerClient::hide(const OptString& unit) {
    m_impl.record("hide", unit);
    UnitState& u = m_impl.unit(unit);
    if (!u.visible) return;
    u.visible = false;
    u.hidden = true;
    u.refreshRun = 0;
    if (m_impl.hub->sandbox()) m_impl.hub->presenter().hideBanner(m_impl.display(std::string(textOf(unit))));
}

void TopOnBannerClient::remove(const OptString& unit) {
    m_impl.record("remove", unit);
    UnitState& u = m_impl.unit(unit);
    const bool wasVisible = u.visible;
    u.visible = false;
    u.hidden = false;
    u.loaded = false;
    u.refreshRun = 0;
    if (wasVisible && m_impl.hub->sandbox())
        m_impl.hub->presenter().hideBanner(m_impl.display(std::string(textOf(unit))));
}

bool TopOnBannerClient::isReady(const OptString& unit) const {
    auto it = m_impl.units.find(textOf(unit));
    return it != m_impl.units.end() && it->second.loaded;
}

void TopOnBannerClient::raise(TopOnBannerEvent event, const std::string& unit, const TopOnError& error) {
    m_impl.raise(event, unit, error);
}

void TopOnBannerClient::raiseRevenue(const std::string& unit, const AdImpressionValue& value) {
    m_impl.revenue(unit, value);
}

// ---- interstitial ---------------------------------------------------------------------------------------

struct TopOnInterstitialClient::Impl : TopOnFormatCore {
    using TopOnFormatCore::TopOnFormatCore;
    TopOnInterstitialListener* typed = nullptr;

    void revenue(const std::string& unitId, const AdImpressionValue& value) {
        post(unitId, nullptr,
             [this, unitId, value](AdReceiver&) { typed->onInterstitialRevenue(unitId, value); });
    }

    void raise(TopOnInterstitialEvent event, const std::string& unitId, const TopOnError& error) {
        std::function<void(UnitState&)> effect;
        if (event == TopOnInterstitialEvent::Loaded) effect = loadedEffect;
        if (event == TopOnInterstitialEvent::LoadFailed) effect = failedEffect;
        post(unitId, effect, [this, event, unitId, error](AdReceiver&) {
            TopOnInterstitialListener& l = *typed;
            switch (event) {
                case TopOnInterstitialEvent::Loaded:
                    l.onInterstitialLoaded(unitId);
                    break;
                case TopOnInterstitialEvent::LoadFailed:
                    l.onInterstitialLoadFailed(unitId, error);
                    break;
                case TopOnInterstitialEvent::Shown:
                    l.onInterstitialShown(unitId);
                    break;
                case TopOnInterstitialEvent::ShowFailed:
                    l.onInterstitialShowFailed(unitId, error);
                    break;
                case TopOnInterstitialEvent::Closed:
                    l.onInterstitialClosed(unitId);
                    break;
                case TopOnInterstitialEvent::Clicked:
                    l.onInterstitialClicked(unitId);
                    break;
                case TopOnInterstitialEvent::VideoStarted:
                    l.onInterstitialVideoStarted(unitId);
                    break;
                case TopOnInterstitialEvent::VideoEnded:
                    l.onInterstitialVideoEnded(unitId);
                    break;
                case TopOnInterstitialEvent::VideoFailed:
                    l.onInterstitialVideoFailed(unitId, error);
                    break;
            }
        });
    }
};

void TopOnInterstitialClient::setListener(TopOnInterstitialListener* listener) {
    m_impl.record("setListener", std::nullopt, listener ? "" : "none");
    m_impl.setListener(listener);
    m_impl.typed = listener;
}

TopOnInterstitialListener* TopOnInterstitialClient::listener() const {
    return m_impl.currentListener() ? m_impl.typed : nullptr;
}

void TopOnInterstitialClient::load(const OptString& unit, const TopOnExtras& extras) {
    m_impl.load(
        unit, extras, [this](const std::string& u) { m_impl.raise(TopOnInterstitialEvent::Loaded, u, {}); },
        [this](const std::string& u, const TopOnError& e) {
            m_impl.raise(TopOnInterstitialEvent::LoadFailed, u, e);
        });
}

void TopOnInterstitialClient::show(const OptString& unit) {
    const std::string unitId(textOf(unit));
    if (const auto failure = m_impl.takeAd(unit)) {
        if (m_impl.hub->sandbox()) m_impl.raise(TopOnInterstitialEvent::ShowFailed, unitId, *failure);
        return;
    }
    if (!m_impl.hub->sandbox()) return;
    m_impl.raise(TopOnInterstitialEvent::Shown, unitId, {});
    m_impl.revenue(unitId, m_impl.hub->impression(AdNetwork::TopOn, AdFormat::Interstitial));
    if (m_impl.hub->chance(m_impl.hub->settings().clickRate))
        m_impl.raise(TopOnInterstitialEvent::Clicked, unitId, {});
    m_impl.present(unitId, [impl = &m_impl, unitId](AdEnding) {
        impl->raise(TopOnInterstitialEvent::Closed, unitId, {});
    });
}

bool TopOnInterstitialClient::isReady(const OptString& unit) const {
    auto it = m_impl.units.find(textOf(unit));
    return it != m_impl.units.end() && it->second.loaded;
}

void TopOnInterstitialClient::raise(TopOnInterstitialEvent event, const std::string& unit,
                                    const TopOnError& error) {
    m_impl.raise(event, unit, error);
}

void TopOnInterstitialClient::raiseRevenue(const std::string& unit, const AdImpressionValue& value) {
    m_impl.revenue(unit, value);
}

// ---- rewarded -------------------------------------------------------------------------------------------

struct TopOnRewardedClient::Impl : TopOnFormatCore {
    using TopOnFormatCore::TopOnFormatCore;
    TopOnRewardedListener* typed = nullptr;

    void revenue(const std::string& unitId, const AdImpressionValue& value) {
        post(unitId, nullptr,
             [this, unitId, value](AdReceiver&) { typed->onRewardedRevenue(unitId, value); });
    }

    void raise(TopOnRewardedEvent event, const std::string& unitId, const TopOnError& error, bool rewarded) {
        std::function<void(UnitState&)> effect;
        if (event == TopOnRewardedEvent::Loaded) effect = loadedEffect;
        if (event == TopOnRewardedEvent::LoadFailed) effect = failedEffect;
        post(unitId, effect, [this, event, unitId, error, rewarded](AdReceiver&) {
            TopOnRewardedListener& l = *typed;
            switch (event) {
                case TopOnRewardedEvent::Loaded:
                    l.onRewardedLoaded(unitId);
                    break;
                case TopOnRewardedEvent::LoadFailed:
                    l.onRewardedLoadFailed(unitId, error);
                    break;
                case TopOnRewardedEvent::PlayStarted:
                    l.onRewardedPlayStarted(unitId);
                    break;
                case TopOnRewardedEvent::PlayEnded:
                    l.onRewardedPlayEnded(unitId);
                    break;
                case TopOnRewardedEvent::PlayFailed:
                    l.onRewardedPlayFailed(unitId, error);
                    break;
                case TopOnRewardedEvent::Closed:
                    l.onRewardedClosed(unitId, rewarded);
                    break;
                case TopOnRewardedEvent::Clicked:
                    l.onRewardedClicked(unitId);
                    break;
                case TopOnRewardedEvent::Reward:
                    l.onRewardedReward(unitId);
                    break;
            }
        });
    }
};

void TopOnRewardedClient::setListener(TopOnRewardedListener* listener) {
    m_impl.record("setListener", std::nullopt, listener ? "" : "none");
    m_impl.setListener(listener);
    m_impl.typed = listener;
}

TopOnRewardedListener* TopOnRewardedClient::listener() const {
    return m_impl.currentListener() ? m_impl.typed : nullptr;
}

void TopOnRewardedClient::load(const OptString& unit, const TopOnExtras& extras) {
    m_impl.load(
        unit, extras,
        [this](const std::string& u) { m_impl.raise(TopOnRewardedEvent::Loaded, u, {}, false); },
        [this](const std::string& u, const TopOnError& e) {
            m_impl.raise(TopOnRewardedEvent::LoadFailed, u, e, false);
        });
}

void TopOnRewardedClient::show(const OptString& unit) {
    const std::string unitId(textOf(unit));
    if (const auto failure = m_impl.takeAd(unit)) {
        if (m_impl.hub->sandbox()) m_impl.raise(TopOnRewardedEvent::PlayFailed, unitId, *failure, false);
        return;
    }
    if (!m_impl.hub->sandbox()) return;
    m_impl.raise(TopOnRewardedEvent::PlayStarted, unitId, {}, false);
    m_impl.revenue(unitId, m_impl.hub->impression(AdNetwork::TopOn, AdFormat::Rewarded));
    if (m_impl.hub->chance(m_impl.hub->settings().clickRate))
        m_impl.raise(TopOnRewardedEvent::Clicked, unitId, {}, false);
    m_impl.present(unitId, [impl = &m_impl, unitId](AdEnding e) {
        const bool completed = e == AdEnding::Completed;
        if (completed) {
            impl->raise(TopOnRewardedEvent::PlayEnded, unitId, {}, false);
            impl->raise(TopOnRewardedEvent::Reward, unitId, {}, false);
        }
        impl->raise(TopOnRewardedEvent::Closed, unitId, {}, completed);
    });
}

bool TopOnRewardedClient::isReady(const OptString& unit) const {
    auto it = m_impl.units.find(textOf(unit));
    return it != m_impl.units.end() && it->second.loaded;
}

void TopOnRewardedClient::raise(TopOnRewardedEvent event, const std::string& unit, const TopOnError& error,
                                bool rewarded) {
    m_impl.raise(event, unit, error, rewarded);
}

void TopOnRewardedClient::raiseRevenue(const std::string& unit, const AdImpressionValue& value) {
    m_impl.revenue(unit, value);
}

// ---- network --------------------------------------------------------------------------------------------

struct TopOnClient::Impl {
    std::shared_ptr<detail::AdHub> hub;
    AdCallLog calls;
    OptString channel;
    bool debugLog = false;
    bool initialised = false;
    bool initRefused = false;
    TopOnBannerClient::Impl bannerCore;
    TopOnInterstitialClient::Impl interstitialCore;
    TopOnRewardedClient::Impl rewardedCore;
    TopOnBannerClient banner{bannerCore};
    TopOnInterstitialClient interstitial{interstitialCore};
    TopOnRewardedClient rewarded{rewardedCore};

    explicit Impl(std::shared_ptr<detail::AdHub> h)
        : hub(h),
          bannerCore(h, &calls, &initialised, &initRefused, AdFormat::Banner),
          interstitialCore(h, &calls, &initialised, &initRefused, AdFormat::Interstitial),
          rewardedCore(h, &calls, &initialised, &initRefused, AdFormat::Rewarded) {
        h->onEnd([this] {
            // The process ends: its banners leave the screen with it.
            for (auto& [id, u] : bannerCore.units)
                if (u.visible) {
                    u.visible = false;
                    hub->presenter().hideBanner(bannerCore.display(id));
                }
        });
    }
};

TopOnClient::TopOnClient(std::shared_ptr<detail::AdHub> hub)
    : m_impl(std::make_unique<Impl>(std::move(hub))) {}
TopOnClient::~TopOnClient() = default;

void TopOnClient::setChannel(const OptString& channel) {
    m_impl->hub->record(m_impl->calls, AdNetwork::TopOn,
                        AdCall{"setChannel", std::nullopt, std::string(textOf(channel)), 0});
    m_impl->channel = channel;
}

void TopOnClient::setDebugLog(bool enabled) {
    m_impl->hub->record(m_impl->calls, AdNetwork::TopOn,
                        AdCall{"setDebugLog", std::nullopt, enabled ? "true" : "false", 0});
    m_impl->debugLog = enabled;
}

void TopOnClient::init(const OptString& appId, const OptString& appKey) {
    m_impl->hub->record(
        m_impl->calls, AdNetwork::TopOn,
        AdCall{"init", std::nullopt,
               "appId=" + std::string(textOf(appId)) + " appKey=" + std::string(textOf(appKey)), 0});
    // The app id is "a" and 13 lowercase hex digits, the app key 32 of them.
    const std::string_view id = textOf(appId), key = textOf(appKey);
    const bool wellFormed =
        !m_impl->hub->sandbox() || !m_impl->hub->settings().checkAppIds ||
        (id.size() == 14 && id[0] == 'a' && detail::shapedAs(id.substr(1), 13, detail::isLowerHex) &&
         detail::shapedAs(key, 32, detail::isLowerHex));
    m_impl->initialised = wellFormed;
    m_impl->initRefused = !wellFormed;
    if (!wellFormed) m_impl->hub->log("ads: TopOn init failed: AppId or AppKey is invalid");
}

bool TopOnClient::initialised() const {
    return m_impl->initialised;
}
const OptString& TopOnClient::channel() const {
    return m_impl->channel;
}
bool TopOnClient::debugLog() const {
    return m_impl->debugLog;
}
TopOnBannerClient& TopOnClient::banner() {
    return m_impl->banner;
}
TopOnInterstitialClient& TopOnClient::interstitial() {
    return m_impl->interstitial;
}
TopOnRewardedClient& TopOnClient::rewarded() {
    return m_impl->rewarded;
}
const AdCallLog& TopOnClient::calls() const {
    return m_impl->calls;
}
AdCallLog& TopOnClient::calls() {
    return m_impl->calls;
}

}  // namespace tavo::platform
