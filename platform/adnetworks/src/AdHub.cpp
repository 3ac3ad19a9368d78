#include "AdHub.h"

#include <algorithm>
#include <exception>
#include <string>

#include "tavo/platform/Clock.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

namespace platform {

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
                         &m_settings.unityErrorRate})
        *rate = *rate > 0 ? std::min(*rate, 1.0) : 0.0;
    if (!(m_settings.loadLatencySeconds > 0)) m_settings.loadLatencySeconds = 0;
    if (!(m_settings.unityReadySeconds > 0)) m_settings.unityReadySeconds = 0;
}

void AdHub::shutdown() {
    m_open = false;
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

bool AdHub::drawFill() {
    return m_random.unitDouble() < m_settings.fillRate;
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
}  // namespace platform
