#include "tavo/AdvertBaseController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/EventParams.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

std::optional<int32_t> advertConfigInt(const tavo::platform::JsonObject& object, std::string_view key) {
    const tavo::platform::JsonObject value = object.get(key);
    if (value.isBoolean() || value.isArray() || value.isObject()) return std::nullopt;
    const std::optional<int64_t> v = value.asInt();
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

AdvertBaseController::AdvertBaseController(tavo::platform::JsonObject cfgObj, OptString appName,
                                           OptString appDesc, bool ifDebug)
    : m_cfgObj(std::move(cfgObj)),
      m_appName(std::move(appName)),
      m_appDesc(std::move(appDesc)),
      m_ifDebug(ifDebug) {
    const tavo::platform::JsonObject adid = m_cfgObj.get(CFG_TAG_ADID);
    // "The string of" the value: a string's text, or the decimal text of a JSON integer.
    if (adid.isString() || adid.kind() == tavo::platform::JsonObject::Kind::Integer) m_id = adid.asString();
    m_validLoadSeconds = advertConfigInt(m_cfgObj, CFG_TAG_ADLOADSECOND).value_or(0);
    m_validShowTimes = advertConfigInt(m_cfgObj, CFG_TAG_ADSHOWTIMES).value_or(0);
}

AdvertBaseController::~AdvertBaseController() = default;

void AdvertBaseController::setIdentity(std::string controllerName, std::string source, OptString testid) {
    m_controllerName = std::move(controllerName);
    m_source = std::move(source);
    m_testid = std::move(testid);
    m_networkLifetime = networkAdLifetimeSeconds(m_source, m_type);
    m_logPrefix = std::string("TAVOMSG ") + TAG + " " + m_controllerName + " ID " +
                  std::string(textOf(ID())) + " source " + m_source;
}

void AdvertBaseController::log(int level, const char* suffix, const OptString& extra) const {
    // In pieces: the log copies them once, into its own buffer.
    if (!m_logPrefix.empty()) {
        const std::string_view parts[] = {m_logPrefix, suffix, textOf(extra)};
        TAVOUtil::writeParts(level, parts);
        return;
    }
    TAVOUtil::TAVOLogParts(level, TAG, m_controllerName, " ID ", textOf(ID()), " source ", m_source, suffix,
                           textOf(extra));
}

void AdvertBaseController::ownLog(int level, const std::string& text) const {
    TAVOUtil::TAVOLog(level, m_controllerName, text);
}

void AdvertBaseController::report(const char* eventName, const OptString& eventValue) const {
    EventParams params;
    params.add(EVENT_TAG_ADID, ID());
    params.add(EVENT_TAG_NAME, std::string(eventName));
    if (eventValue) params.add(EVENT_TAG_VALUE, eventValue);
    TAVOReport::reportEvent(EventTagName(), &params);
}

const OptString& AdvertBaseController::ID() const {
    if (m_ifDebug && m_testid) return m_testid;
    return m_id;
}

std::string AdvertBaseController::EventTagName() const {
    return m_source + "-" + AdvertManager::getAdTtypeString(m_type);
}

bool AdvertBaseController::Equals(const AdvertBaseController* controller) const {
    return controller != nullptr && m_type == controller->m_type && m_source == controller->m_source &&
           m_id == controller->m_id;
}

bool AdvertBaseController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " load called");
    if (!gameObject.isNull()) m_gameObject = gameObject;
    if (listener != nullptr) m_listener = listener;
    return true;
}

int32_t AdvertBaseController::networkAdLifetimeSeconds(std::string_view source, int32_t type) {
    if (type == AdvertManager::ADTYPE_SPLASH || type == AdvertManager::ADTYPE_BANNER) return 0;
    if (source == AdvertManager::ADSOURCE_ADMOB) return ADMOB_AD_LIFETIME_SECONDS;
    if (source == AdvertManager::ADSOURCE_TOPON) return TOPON_AD_LIFETIME_SECONDS;
    if (source == AdvertManager::ADSOURCE_UNITY) return UNITY_AD_LIFETIME_SECONDS;
    return 0;
}

bool AdvertBaseController::cacheExpired() const {
    if (m_type == AdvertManager::ADTYPE_SPLASH || m_type == AdvertManager::ADTYPE_BANNER) return false;
    const int32_t lifetime = networkAdLifetimeSeconds();
    if (m_validLoadSeconds <= 0 && lifetime <= 0) return false;
    const int64_t now = tavo::platform::clock().nowTicks();
    // Never loaded: only a unit with a cache time of its own refuses (the network decides for the others).
    if (m_loadDate == NEVER_LOADED) return m_validLoadSeconds > 0;
    // Loaded "in the future" (the clock was set back): the ad's real age is unknown.
    if (m_loadDate > now) return true;
    const int64_t ageSeconds = (now - m_loadDate) / tavo::platform::TICKS_PER_SECOND;
    if (m_validLoadSeconds > 0 && ageSeconds > m_validLoadSeconds) return true;
    return lifetime > 0 && ageSeconds >= lifetime;
}

std::string AdvertBaseController::nextShow() const {
    if (m_onScreen) return "on_screen";
    if (m_state == STATE_LOADING) return "wait_load";
    if (networkHasAd()) return cacheExpired() ? "reload" : "show";
    if (networkPrepares()) return "wait_network";
    return "load";
}

std::string AdvertBaseController::inspectState() const {
    if (m_onScreen) return "showing";
    if (m_state == STATE_LOADING) return "loading";
    if (m_state == STATE_ERROR) return "failed";
    if (networkHasAd()) return cacheExpired() ? "expired" : "loaded";
    if (networkPrepares()) return "loading";
    return "idle";
}

bool AdvertBaseController::Loaded() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " isload called");
    if (!cacheExpired()) return true;
    log(TAVOUtil::LOG_TYPE_ERROR, " CacheTime touch, reload");
    load(m_gameObject, m_listener);
    return false;
}

bool AdvertBaseController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " show called");
    if (!gameObject.isNull()) m_gameObject = gameObject;
    if (listener != nullptr) m_listener = listener;
    return Loaded();
}

bool AdvertBaseController::loadAndShow(SceneObject gameObject, AdvertControllerListener* listener) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " loadandshow called");
    if (!gameObject.isNull()) m_gameObject = gameObject;
    if (listener != nullptr) m_listener = listener;
    m_ifLoadAndShow = true;
    if (Loaded()) return show(gameObject, listener);
    return load(gameObject, listener);
}

bool AdvertBaseController::close() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " close called");
    m_gameObject = {};
    if (m_type == AdvertManager::ADTYPE_BANNER) m_onScreen = false;
    return true;
}

bool AdvertBaseController::hide() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " hide called");
    m_gameObject = {};
    if (m_type == AdvertManager::ADTYPE_BANNER) m_onScreen = false;
    return true;
}

void AdvertBaseController::baseOnRequest() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnRequest");
    report("request", std::nullopt);
}

void AdvertBaseController::baseOnLoaded() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnLoaded ");
    m_loadDate = tavo::platform::clock().nowTicks();
    m_showTimes = 0;
    m_state = STATE_LOADED;
    if (m_listener != nullptr) m_listener->onAdLoaded(this);
    report("onAdReady", std::nullopt);
    if (!m_ifLoadAndShow) return;
    // A banner shows itself only while its placement has no other banner on screen.
    if (m_type == AdvertManager::ADTYPE_BANNER && m_listener != nullptr &&
        !m_listener->mayShowOnLoad(this, true)) {
        m_ifLoadAndShow = false;
        return;
    }
    show(m_gameObject, m_listener);
}

void AdvertBaseController::baseOnShowed() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnShowed ");
    if (m_showTimes < std::numeric_limits<int32_t>::max()) ++m_showTimes;
    m_ifLoadAndShow = false;
    m_onScreen = true;
    if (m_listener != nullptr) m_listener->onAdShowed(this);
    report("onAdShow", std::nullopt);
    if (m_type != AdvertManager::ADTYPE_SPLASH && m_type != AdvertManager::ADTYPE_BANNER &&
        m_validShowTimes >= 1 && m_showTimes >= m_validShowTimes) {
        log(TAVOUtil::LOG_TYPE_DEBUG, " showDate touch, reload");
        load(m_gameObject, m_listener);
    }
}

void AdvertBaseController::baseOnClicked() {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnClicked ");
    if (m_listener != nullptr) m_listener->onAdClicked(this);
    report("onAdClick", std::nullopt);
}

void AdvertBaseController::baseOnRewarded(const OptString& message) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnRewarded ");
    if (m_listener != nullptr) m_listener->onAdRewarded(this, message);
    report("onAdRewarded", std::nullopt);
}

void AdvertBaseController::baseOnError(const OptString& error) {
    failed(error, false);
}

void AdvertBaseController::baseOnShowFailed(const OptString& error) {
    failed(error, true);
}

void AdvertBaseController::failed(const OptString& error, bool show) {
    log(TAVOUtil::LOG_TYPE_ERROR, " baseOnError ", error);
    m_state = STATE_ERROR;
    m_lastError = error;
    m_onScreen = false;
    if (m_listener != nullptr) {
        if (show)
            m_listener->onAdShowFailed(this, error);
        else
            m_listener->onAdError(this, error);
    }
    m_ifLoadAndShow = false;
    m_gameObject = {};
    report("onAdFailed", error);
}

void AdvertBaseController::baseOnFinish(const OptString& info) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnFinish ", info);
    m_onScreen = false;
    if (m_listener != nullptr) m_listener->onAdFinish(this);
    m_ifLoadAndShow = false;
    m_gameObject = {};
    report("onAdClosed", info);
}

void AdvertBaseController::baseOnPaid(int64_t valueMicros, const std::string& currency) {
    const std::string value = std::to_string(valueMicros) + " " + currency;
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnPaid ", value);
    report("onAdPaid", value);
}

void AdvertBaseController::baseOnDislike(const OptString& info) {
    log(TAVOUtil::LOG_TYPE_DEBUG, " baseOnDislike ", info);
    if (info) {
        if (m_listener != nullptr) m_listener->onAdFinish(this);
        m_gameObject = {};
    }
    report("onSelected dislike", info);
}

}  // namespace tavo
