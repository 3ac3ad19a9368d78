#include "tavo/AdvertPlacement.h"

#include <utility>

#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/Random.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

struct AdvertPlacement::State {
    std::unique_ptr<tavo::platform::Random> m_random;  // the shared generator, created on first use
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
AdvertPlacement::State& AdvertPlacement::s_state = *new AdvertPlacement::State();

void AdvertPlacement::resetState() {
    s_state = State{};
}

namespace {

void debug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, AdvertPlacement::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, AdvertPlacement::TAG, msg);
}
void info(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_INFO, AdvertPlacement::TAG, msg);
}

}  // namespace

AdvertPlacement::AdvertPlacement(int32_t type, std::string position, int32_t showType,
                                 int32_t validLaunchTimes, bool ifShow, bool ifDebug)
    : m_type(type),
      m_position(std::move(position)),
      m_showType(showType),
      m_validLaunchTimes(validLaunchTimes),
      m_ifShow(ifShow),
      m_ifDebug(ifDebug) {}

AdvertPlacement::~AdvertPlacement() = default;

tavo::platform::Random& AdvertPlacement::random() {
    if (!s_state.m_random) {
        // Unseeded runs differ from one another; tests and simulations call seedRandom.
        const auto ticks = static_cast<uint64_t>(tavo::platform::clock().nowTicks());
        s_state.m_random = std::make_unique<tavo::platform::Random>(ticks ^ 0x9e3779b97f4a7c15ULL);
    }
    return *s_state.m_random;
}

void AdvertPlacement::seedRandom(uint64_t seed) {
    s_state.m_random = std::make_unique<tavo::platform::Random>(seed);
}

int32_t AdvertPlacement::getNextControllerIndex(int32_t currentIndex) const {
    const auto count = static_cast<int64_t>(m_controllerList.size());
    const int64_t next = static_cast<int64_t>(currentIndex) + 1;
    return next >= 0 && next < count ? static_cast<int32_t>(next) : 0;
}

int32_t AdvertPlacement::getControllerIndex(const AdvertBaseController* controller) const {
    for (std::size_t i = 0; i < m_controllerList.size(); ++i)
        if (m_controllerList[i]->Equals(controller)) return static_cast<int32_t>(i);
    return -1;
}

int32_t AdvertPlacement::CurrentShowIndexByShowType() {
    const auto count = static_cast<int32_t>(m_controllerList.size());
    if (m_showType == SHOWTYPE_RANDOM) return random().below(count);
    if (m_showType == SHOWTYPE_ROTATE) {
        const std::string key = std::string(TAVOUtil::PREFERENCE_TAG_LASTSHOWINDEX) + m_position;
        int32_t stored = TAVOUtil::getPreferenceInt(key);
        if (m_lastIndex >= 0 && m_lastIndex != stored) {
            TAVOUtil::setPreferenceInt(key, m_lastIndex);
            stored = m_lastIndex;
        }
        if (stored >= 0 && stored < count) return getNextControllerIndex(stored);
        return 0;
    }
    return 0;
}

bool AdvertPlacement::isLoaded() {
    if (m_controllerList.empty()) {
        error("isLoaded no controller ");
        return false;
    }
    bool any = false;
    for (const auto& controller : m_controllerList)
        if (controller->Loaded()) any = true;  // every controller is asked: asking can start a reload
    return any;
}

bool AdvertPlacement::internalLoad(SceneObject gameObject, AdvertListener* listener, bool ifLoadAndShow) {
    if (ifLoadAndShow) m_bannerHidden = false;  // the game asks for its banner again
    if (!m_ifShow) {
        error("AdvertPlacement loadAndShow with ifShow false");
        return false;
    }
    const int32_t runCount = TAVOUtil::AppRunCount();
    if (m_validLaunchTimes >= 1 && runCount < m_validLaunchTimes) {
        info("AdvertPlacement loadAndShow with invalid launch time, validtime " +
             std::to_string(m_validLaunchTimes) + " launchtimes " + std::to_string(runCount));
        return false;
    }
    if (m_controllerList.empty()) {
        error("load no controller ");
        return false;
    }
    if (listener != nullptr) m_listener = AdvertListenerRef(listener);
    // By index: a controller's callback may reach back into this placement, never into its list.
    for (std::size_t i = 0; i < m_controllerList.size(); ++i) {
        AdvertBaseController* controller = m_controllerList[i].get();
        if (ifLoadAndShow)
            controller->loadAndShow(gameObject, this);
        else
            controller->load(gameObject, this);
    }
    return true;
}

bool AdvertPlacement::load(SceneObject gameObject, AdvertListener* listener) {
    return internalLoad(gameObject, listener, false);
}

bool AdvertPlacement::loadAndShow(SceneObject gameObject, AdvertListener* listener) {
    return internalLoad(gameObject, listener, true);
}

bool AdvertPlacement::show(SceneObject gameObject, AdvertListener* listener) {
    m_bannerHidden = false;  // the game asks for its banner again
    if (!m_ifShow) {
        error("AdvertPlacement show with ifShow false");
        return false;
    }
    const int32_t runCount = TAVOUtil::AppRunCount();
    if (m_validLaunchTimes >= 1 && runCount < m_validLaunchTimes) {
        info("AdvertPlacement show with invalid launch time, validtime " +
             std::to_string(m_validLaunchTimes) + " launchtimes " + std::to_string(runCount));
        return false;
    }
    if (!isLoaded()) {
        error("AdvertPlacement show isLoaded false");
        return false;
    }
    if (listener != nullptr) m_listener = AdvertListenerRef(listener);
    int32_t index = CurrentShowIndexByShowType();
    debug("AdvertPlacement show get show index " + std::to_string(index));
    std::function<void(bool)> outcome = std::move(m_armedOutcome);
    m_armedOutcome = nullptr;
    for (std::size_t n = 0; n < m_controllerList.size(); ++n) {
        AdvertBaseController* controller = m_controllerList[static_cast<std::size_t>(index)].get();
        if (controller->Loaded()) {
            m_lastIndex = index;
            const bool ok = controller->show(gameObject, this);
            if (m_type == AdvertManager::ADTYPE_BANNER) {
                // A hidden banner brought back answers false, but is on screen all the same.
                if (controller->onScreen()) accepted(controller);
                return ok;
            }
            if (!ok) return false;
            accepted(controller);
            m_outcome = std::move(outcome);
            return true;
        }
        debug("AdvertPlacement show index " + std::to_string(index) + " Loaded false");
        controller->load(gameObject, this);
        index = getNextControllerIndex(index);
    }
    error("AdvertPlacement show isLoaded true but nothing isloaded, maybe some cache timeout");
    return false;
}

bool AdvertPlacement::close() {
    m_bannerChoice = nullptr;
    m_bannerWanted = false;
    for (std::size_t i = 0; i < m_controllerList.size(); ++i) m_controllerList[i]->close();
    return true;
}

bool AdvertPlacement::hide() {
    m_bannerHidden = true;
    m_bannerWanted = false;
    for (std::size_t i = 0; i < m_controllerList.size(); ++i) m_controllerList[i]->hide();
    return true;
}

void AdvertPlacement::setShowOutcome(std::function<void(bool shown)> outcome) {
    m_armedOutcome = std::move(outcome);
}

int AdvertPlacement::reloadExpired() {
    int reloads = 0;
    for (std::size_t i = 0; i < m_controllerList.size(); ++i) {
        AdvertBaseController* c = m_controllerList[i].get();
        if (c->state() == AdvertBaseController::STATE_LOADING || c->onScreen() || !c->networkHasAd() ||
            !c->cacheExpired())
            continue;
        debug("AdvertPlacement " + m_position + " index " + std::to_string(i) + " expired, reloading");
        c->load(c->gameObject(), this);
        ++reloads;
    }
    return reloads;
}

void AdvertPlacement::showWhenLoaded() {
    if (m_type != AdvertManager::ADTYPE_BANNER) return;
    m_bannerWanted = true;
    m_bannerHidden = false;
}

void AdvertPlacement::accepted(AdvertBaseController* controller) {
    if (m_type != AdvertManager::ADTYPE_BANNER) {
        m_showing = controller;
        return;
    }
    m_bannerChoice = controller;
    m_bannerWanted = false;
    for (std::size_t i = 0; i < m_controllerList.size(); ++i) {
        AdvertBaseController* other = m_controllerList[i].get();
        if (other != controller && other->onScreen()) {
            debug("AdvertPlacement banner index " + std::to_string(i) + " hidden, another one is on screen");
            other->hide();
        }
    }
}

void AdvertPlacement::resolveShow(bool shown) {
    m_showing = nullptr;
    std::function<void(bool)> outcome = std::move(m_outcome);
    m_outcome = nullptr;
    if (outcome) outcome(shown);
}

bool AdvertPlacement::mayShowOnLoad(const AdvertBaseController* controller, bool requested) {
    if (m_type != AdvertManager::ADTYPE_BANNER) return requested;
    for (const auto& other : m_controllerList)
        if (other.get() != controller && other->onScreen()) return false;
    bool may = requested;
    if (!m_bannerHidden) may = may || m_bannerWanted || controller == m_bannerChoice;
    if (may) {
        // The unit goes on screen now: it is the placement's choice.
        m_bannerChoice = controller;
        m_bannerWanted = false;
    }
    return may;
}

void AdvertPlacement::onAdLoaded(AdvertBaseController* /*controller*/) {
    debug(" placement " + m_position + " onAdLoaded");
    if (AdvertListener* l = m_listener.get()) l->onAdLoaded(m_type, m_position);
}

void AdvertPlacement::onAdShowed(AdvertBaseController* controller) {
    if (controller == m_showing) resolveShow(true);
    debug(" placement " + m_position + " onAdShowed");
    if (AdvertListener* l = m_listener.get()) l->onAdShowed(m_type, m_position);
}

void AdvertPlacement::onAdClicked(AdvertBaseController* /*controller*/) {
    debug(" placement " + m_position + " onAdClicked");
    if (AdvertListener* l = m_listener.get()) l->onAdClicked(m_type, m_position);
}

void AdvertPlacement::onAdRewarded(AdvertBaseController* /*controller*/, const OptString& /*message*/) {
    debug(" placement " + m_position + " onAdRewarded");
    m_ifRewarded = true;
    if (AdvertListener* l = m_listener.get()) l->onAdRewarded(m_type, m_position);
}

void AdvertPlacement::onAdError(AdvertBaseController* /*controller*/, const OptString& err) {
    error(" placement " + m_position + " onAdError " + std::string(textOf(err)));
    m_error = err;
}

void AdvertPlacement::onAdShowFailed(AdvertBaseController* controller, const OptString& err) {
    onAdError(controller, err);
    if (controller != nullptr && controller == m_showing) showAfterFailedShow(controller);
}

void AdvertPlacement::showAfterFailedShow(AdvertBaseController* failed) {
    int32_t index = -1;
    for (std::size_t i = 0; i < m_controllerList.size(); ++i)
        if (m_controllerList[i].get() == failed) index = static_cast<int32_t>(i);
    if (index < 0) return;
    const SceneObject gameObject = failed->gameObject();
    for (std::size_t n = 1; n < m_controllerList.size(); ++n) {
        index = getNextControllerIndex(index);
        AdvertBaseController* controller = m_controllerList[static_cast<std::size_t>(index)].get();
        if (controller == failed) continue;
        if (controller->Loaded()) {
            debug("AdvertPlacement show failed, showing index " + std::to_string(index) + " instead");
            m_lastIndex = index;
            if (controller->show(gameObject, this)) {
                m_showing = controller;  // the outcome waits for this one's shown event
                return;
            }
            continue;
        }
        controller->load(gameObject, this);
    }
    error("AdvertPlacement show failed and no other controller is loaded");
    resolveShow(false);
}

void AdvertPlacement::onAdFinish(AdvertBaseController* controller) {
    // Closed without a shown event: nothing confirmed the impression.
    if (controller == m_showing) resolveShow(false);
    debug(" placement " + m_position + " onAdFinish");
    if (AdvertListener* l = m_listener.get()) l->onAdFinished(m_type, m_position);
}

}  // namespace tavo
