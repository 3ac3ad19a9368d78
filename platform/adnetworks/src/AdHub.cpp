#include "AdHub.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>

#include "tavo/platform/Clock.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

namespace tavo::platform {

std::string_view adFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "unknown";
}

std::string_view adNetworkName(AdNetwork network) {
    switch (network) {
        case AdNetwork::Admob:
            return "AdMob";
        case AdNetwork::TopOn:
            return "TopOn";
        case AdNetwork::UnityAds:
            return "Unity Ads";
    }
    return "unknown";
}

double AdEcpm::of(AdFormat format) const {
    switch (format) {
        case AdFormat::Banner:
            return banner;
        case AdFormat::Interstitial:
            return interstitial;
        case AdFormat::Rewarded:
            return rewarded;
    }
    return 0;
}

std::int64_t AdImpressionValue::valueMicros() const {
    return static_cast<std::int64_t>(std::llround(revenue * 1e6));
}

std::vector<AdCall> AdCallLog::of(std::string_view operation) const {
    std::vector<AdCall> out;
    for (const auto& c : m_calls)
        if (c.operation == operation) out.push_back(c);
    return out;
}

std::vector<AdCall> AdCallLog::of(std::string_view operation, const OptString& unit) const {
    std::vector<AdCall> out;
    for (const auto& c : m_calls)
        if (c.operation == operation && c.unit == unit) out.push_back(c);
    return out;
}

std::vector<std::string> AdCallLog::operations() const {
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const auto& c : m_calls) out.push_back(c.operation);
    return out;
}

void AdCallLog::add(AdCall call) {
    if (m_calls.size() >= MAX_CALLS) m_calls.erase(m_calls.begin(), m_calls.begin() + MAX_CALLS / 4);
    m_calls.push_back(std::move(call));
}

// ---- presentation ---------------------------------------------------------------------------------------

struct AdPresentation::State {
    AdDisplay display;
    std::function<bool(AdEnding)> onFinish;
    std::optional<std::weak_ptr<const void>> network;
    bool done = false;
};

AdPresentation::AdPresentation(AdDisplay display, std::function<bool(AdEnding)> onFinish,
                               std::optional<std::weak_ptr<const void>> network)
    : m_state(std::make_shared<State>(
          State{std::move(display), std::move(onFinish), std::move(network), false})) {}

bool AdPresentation::finish(AdEnding ending) const {
    if (!m_state || m_state->done) return false;
    m_state->done = true;
    auto onFinish = std::move(m_state->onFinish);
    m_state->onFinish = nullptr;
    return onFinish && onFinish(ending);
}

bool AdPresentation::active() const {
    return m_state && !m_state->done && m_state->onFinish &&
           !(m_state->network && m_state->network->expired());
}

const AdDisplay& AdPresentation::display() const {
    static const AdDisplay none{};
    return m_state ? m_state->display : none;
}

namespace {

void presenterLog(const std::string& line) {
    if (Log* l = services().log) l->write(LogSeverity::Plain, line);
}

std::string describe(const AdDisplay& ad) {
    std::string s(adNetworkName(ad.network));
    s += ' ';
    s += adFormatName(ad.format);
    s += ' ';
    s += ad.unit;
    return s;
}

}  // namespace

void LoggingAdPresenter::presentFullScreen(const AdDisplay& ad, AdPresentation presentation) {
    presenterLog("ads: presenting " + describe(ad) + ", closed at once");
    presentation.finish(AdEnding::Completed);
}

void LoggingAdPresenter::showBanner(const AdDisplay& banner, BannerSide side) {
    presenterLog("ads: showing " + describe(banner) + (side == BannerSide::Top ? " at top" : " at bottom"));
}

void LoggingAdPresenter::hideBanner(const AdDisplay& banner) {
    presenterLog("ads: hiding " + describe(banner));
}

// ---- hub ------------------------------------------------------------------------------------------------

namespace detail {

AdHub::AdHub(bool sandbox, const SandboxSettings& settings)
    : m_sandbox(sandbox), m_settings(settings), m_logging(sandbox), m_random(settings.seed) {
    // Rates outside [0, 1] are clamped; a NaN counts as 0.
    for (double* rate : {&m_settings.fillRate, &m_settings.clickRate, &m_settings.showFailureRate,
                         &m_settings.unityErrorRate, &m_settings.networkErrorRate})
        *rate = *rate > 0 ? std::min(*rate, 1.0) : 0.0;
    // Times: negative, NaN and infinite count as 0 (none).
    for (double* seconds : {&m_settings.loadLatencySeconds, &m_settings.unityReadySeconds,
                            &m_settings.loadLatencySpread, &m_settings.loadTimeoutSeconds,
                            &m_settings.admobThrottleSeconds, &m_settings.topOnLoadFailIntervalSeconds,
                            &m_settings.admobBannerRefreshSeconds, &m_settings.topOnBannerRefreshSeconds})
        if (!(*seconds > 0) || !std::isfinite(*seconds)) *seconds = 0;
    m_settings.loadLatencySpread = std::min(m_settings.loadLatencySpread, 3.0);
    if (m_settings.admobThrottleAfter < 0) m_settings.admobThrottleAfter = 0;
}

void AdHub::presentFullScreen(const AdDisplay& ad, std::function<void(AdEnding)> ending) {
    ++m_fullScreen;
    std::weak_ptr<const char> life = m_life;
    AdHub* self = this;
    presenter().presentFullScreen(ad, AdPresentation(
                                          ad,
                                          [self, life, ending = std::move(ending)](AdEnding e) {
                                              if (life.expired() || !self->m_open) return false;
                                              --self->m_fullScreen;
                                              ending(e);
                                              return true;
                                          },
                                          lifetime()));
}

void AdHub::setForeground(bool foreground) {
    if (m_foreground == foreground) return;
    m_foreground = foreground;
    log(foreground ? "ads: the application is in the foreground"
                   : "ads: the application is in the background");
    if (!foreground) return;
    auto waiting = std::move(m_inForeground);
    m_inForeground.clear();
    for (auto& action : waiting)
        if (m_open && action) action();
}

void AdHub::whenForeground(std::function<void()> action) {
    if (!m_open) return;
    if (m_foreground)
        action();
    else
        m_inForeground.push_back(std::move(action));
}

void AdHub::endApplication() {
    if (!m_open) return;
    log("ads: the application ends");
    auto hooks = std::move(m_endHooks);
    m_endHooks.clear();
    for (auto& hook : hooks)
        if (hook) hook();
    m_fullScreen = 0;
    shutdown();
}

AdImpressionValue AdHub::impression(AdNetwork network, AdFormat format) {
    const AdEcpm& table = network == AdNetwork::Admob   ? m_settings.admobEcpm
                          : network == AdNetwork::TopOn ? m_settings.topOnEcpm
                                                        : m_settings.unityEcpm;
    AdImpressionValue value;
    value.ecpm = std::max(0.0, table.of(format));
    value.revenue = value.ecpm / 1000;
    AdImpressionTotals& t = m_totals[static_cast<int>(network)];
    ++t.impressions;
    t.revenue += value.revenue;
    return value;
}

int numericCode(const std::string& code, int fallback) {
    int value = fallback;
    auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (ec != std::errc() || p != code.data() + code.size()) value = fallback;
    return value;
}

double refreshInterval(double seconds, double lo, double hi) {
    if (!(seconds > 0)) return 0;
    return std::clamp(seconds, lo, hi);
}

bool shapedAs(std::string_view text, std::size_t length, bool (*accept)(char)) {
    return text.size() == length && std::all_of(text.begin(), text.end(), accept);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

void AdHub::shutdown() {
    m_open = false;
    m_inForeground.clear();
    m_life.reset();
    m_queue.clear();
    m_timers.clear();
}

void AdHub::post(std::function<void()> event) {
    if (m_open) m_queue.push_back(std::move(event));
}

void AdHub::after(double seconds, std::function<void()> action) {
    if (!m_open) return;
    if (!(seconds > 0)) seconds = 0;
    const std::int64_t due = clock().nowTicks() + static_cast<std::int64_t>(seconds * TICKS_PER_SECOND);
    Timer t{due, m_timerOrder++, std::move(action)};
    auto at = std::upper_bound(m_timers.begin(), m_timers.end(), t, [](const Timer& a, const Timer& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    m_timers.insert(at, std::move(t));
}

bool AdHub::drawFill(AdNetwork network) {
    const bool filled = m_random.unitDouble() < m_settings.fillRate;
    return filled && (!m_settings.onlyNetwork || *m_settings.onlyNetwork == network);
}

double AdHub::drawLatency() {
    const double median = m_settings.loadLatencySeconds;
    const double spread = m_settings.loadLatencySpread;
    if (!(spread > 0) || !(median > 0)) return median;
    // Twelve uniform draws add up to a near-normal of mean 6 and variance 1 (no library distribution, so a
    // seed gives the same times everywhere); a log-normal time around the median, capped at 20 times it.
    double z = -6;
    for (int i = 0; i < 12; ++i) z += m_random.unitDouble();
    return std::min(median * std::exp(spread * z), median * 20);
}

AdHub::LoadDraw AdHub::drawLoad(AdNetwork network) {
    const bool filled = drawFill(network);
    const double timeout = m_settings.loadTimeoutSeconds;
    if (chance(m_settings.networkErrorRate)) {
        if (timeout > 0) return {LoadEnd::TimedOut, timeout};
        return {LoadEnd::NetworkError, drawLatency()};
    }
    const double seconds = drawLatency();
    if (timeout > 0 && seconds > timeout) return {LoadEnd::TimedOut, timeout};
    return {filled ? LoadEnd::Filled : LoadEnd::NoFill, seconds};
}

bool AdHub::chance(double rate) {
    if (!(rate > 0)) return false;
    if (rate >= 1) return true;
    return m_random.unitDouble() < rate;
}

bool AdHub::expired(std::int64_t sinceTicks, double lifetimeSeconds) const {
    if (!(lifetimeSeconds > 0)) return false;
    const double age = static_cast<double>(clock().nowTicks() - sinceTicks) / TICKS_PER_SECOND;
    return age > lifetimeSeconds;
}

double AdHub::latency() const {
    return m_settings.loadLatencySeconds;
}

std::optional<std::int64_t> AdHub::nextDue() const {
    if (m_timers.empty()) return std::nullopt;
    return m_timers.front().due;
}

void AdHub::deliverPending() {
    if (m_delivering || !m_open) return;
    m_delivering = true;
    auto run = [](std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            if (Log* l = services().log)
                l->write(LogSeverity::Error, std::string("ads: event handler failed: ") + e.what());
        } catch (...) {
            if (Log* l = services().log) l->write(LogSeverity::Error, "ads: event handler failed");
        }
    };
    // Sandbox outcomes due by now, taken out first so that one scheduling another never loops in this pass.
    if (!m_timers.empty()) {
        const std::int64_t now = clock().nowTicks();
        auto end =
            std::find_if(m_timers.begin(), m_timers.end(), [now](const Timer& t) { return t.due > now; });
        std::vector<Timer> due(std::make_move_iterator(m_timers.begin()), std::make_move_iterator(end));
        m_timers.erase(m_timers.begin(), end);
        for (auto& t : due) {
            if (!m_open) break;
            run(t.action);
        }
    }
    // The events queued when delivery began; those raised while delivering wait for the next pass.
    std::size_t n = m_queue.size();
    while (n-- > 0 && m_open && !m_queue.empty()) {
        auto event = std::move(m_queue.front());
        m_queue.pop_front();
        run(event);
    }
    m_delivering = false;
}

void AdHub::log(std::string_view line) const {
    if (!m_logging) return;
    if (Log* l = services().log) l->write(LogSeverity::Plain, line);
}

void AdHub::record(AdCallLog& calls, AdNetwork network, AdCall call) const {
    if (m_logging) {
        std::string line = "ads: ";
        line += adNetworkName(network);
        line += ' ';
        line += call.operation;
        if (call.unit) {
            line += ' ';
            line += *call.unit;
        }
        if (!call.detail.empty()) {
            line += ' ';
            line += call.detail;
        }
        log(line);
    }
    calls.add(std::move(call));
}

}  // namespace detail
}  // namespace tavo::platform
