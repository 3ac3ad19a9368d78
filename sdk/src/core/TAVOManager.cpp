#include "tavo/TAVOManager.h"

#include <limits>

#include "core/TAVOManagerState.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::JsonObject;
using tavo::platform::OptString;
using tavo::platform::textOf;

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
TAVOManager::State& TAVOManager::s_state = *new TAVOManager::State();

void TAVOManager::resetState() {
    s_state = State{};
}

bool TAVOManager::ifDebug() {
    return s_state.m_ifDebug;
}
bool TAVOManager::ifLocal() {
    return s_state.m_ifLocal;
}
const OptString& TAVOManager::channel() {
    return s_state.m_channel;
}
const OptString& TAVOManager::appname() {
    return s_state.m_appname;
}
const OptString& TAVOManager::appdesc() {
    return s_state.m_appdesc;
}
bool TAVOManager::ifInit() {
    return s_state.m_ifInit;
}
AdvertManager* TAVOManager::adManager() {
    return s_state.m_adManager;
}

namespace {

void debug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAVOManager::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOManager::TAG, msg);
}

std::string str(const OptString& s) {
    return std::string(textOf(s));
}
const char* boolText(bool b) {
    return b ? "True" : "False";
}

// Reads a flag when the configuration gives a boolean; any other value is refused and the flag kept.
void readFlag(const JsonObject& config, const char* key, bool& flag) {
    const JsonObject value = config.get(key);
    if (value.isNull()) return;
    if (auto b = value.asBool()) {
        flag = *b;
        return;
    }
    error(std::string("gbcfg \"") + key + "\" is not a boolean: " + value.dump() + ", keep " +
          boolText(flag));
}

// Equal only when both channels are present and the same text.
bool sameChannel(const OptString& a, const OptString& b) {
    return a && b && *a == *b;
}

}  // namespace

bool TAVOManager::init() {
    debug("TAVOManager init");
    if (s_state.m_ifInit) return false;

    TAVOUtil::addAppRun();

    const OptString stored = TAVOUtil::getPreferenceString(TAVOUtil::PREFERENCE_TAG_GBCONFIG);
    debug("TAVOManager read localCFG " + str(stored));
    const OptString packaged = TAVOUtil::getStringFromStreamingAssets("gbcfg.json");

    const OptString* chosen = nullptr;
    JsonObject chosenJson;  // set when the choice already parsed the chosen text
    if (TAVOUtil::isNullorEmptyString(stored)) {
        debug("TAVOManager read localCFG null use assets " + str(packaged));
        chosen = &packaged;
    } else {
        debug("TAVOManager read assetsCFG " + str(packaged));
        std::string why;
        const auto storedJson = tavo::platform::parseJsonObject(*stored, &why);
        if (!storedJson) {
            error("TAVOManager localCFG passed over, not a JSON object: " + why);
            chosen = &packaged;
        } else if (TAVOUtil::isNullorEmptyString(packaged)) {
            chosen = &stored;
            chosenJson = *storedJson;
        } else {
            const auto packagedJson = tavo::platform::parseJsonObject(*packaged, &why);
            if (!packagedJson) {
                error("TAVOManager assetsCFG passed over, not a JSON object: " + why);
                chosen = &stored;
                chosenJson = *storedJson;
            } else {
                const OptString localChannel = storedJson->get("channel").asString();
                const OptString assetsChannel = packagedJson->get("channel").asString();
                debug("TAVOManager read localChannel " + str(localChannel) + " assetsChannel " +
                      str(assetsChannel));
                if (sameChannel(localChannel, assetsChannel)) {
                    chosen = &stored;
                    chosenJson = *storedJson;
                } else {
                    error("Init with diff channel local " + str(localChannel) + " assets " +
                          str(assetsChannel));
                    chosen = &packaged;
                    chosenJson = *packagedJson;
                }
            }
        }
    }

    if (TAVOUtil::isNullorEmptyString(*chosen)) {
        error("Can not find gbcfg.json");
    } else if (!chosenJson.isNull()) {
        debug("read gbcfg " + **chosen);
        applyGbConfig(chosenJson);
    } else {
        readGbConfig(*chosen);
    }

    s_state.m_adManager = AdvertManager::getInstance(s_state.m_appname, s_state.m_appdesc, s_state.m_ifDebug);
    s_state.m_ifInit = true;
    return true;
}

void TAVOManager::readGbConfig(const OptString& cfgString) {
    debug("read gbcfg " + str(cfgString));
    if (TAVOUtil::isNullorEmptyString(cfgString)) return;
    std::string why;
    const auto parsed = tavo::platform::parseJsonObject(*cfgString, &why);
    if (!parsed) {
        error("read gbcfg refused, not a JSON object: " + why);
        return;
    }
    applyGbConfig(*parsed);
}

void TAVOManager::applyGbConfig(const JsonObject& config) {
    s_state.m_gbcfgJson = config;
    s_state.m_appname = config.get("appname").asString();
    s_state.m_appdesc = config.get("appdesc").asString();
    s_state.m_channel = config.get("channel").asString();
    readFlag(config, "debug", s_state.m_ifDebug);
    readFlag(config, "uselocal", s_state.m_ifLocal);
}

OptString TAVOManager::getGBConfigString(std::string_view tag) {
    if (s_state.m_gbcfgJson.isNull()) return std::nullopt;
    return s_state.m_gbcfgJson.get(tag).asString();
}

std::shared_ptr<tavo::platform::NativeClass> TAVOManager::getAJClass() {
    if (!s_state.AJClass) s_state.AJClass = tavo::platform::bridge().findClass(javaClassName);
    return s_state.AJClass;
}

void TAVOManager::CallQuit(std::string_view gameObject) {
    getAJClass()->callStatic("Quit", {std::string(gameObject)});
}

void TAVOManager::setAppRunCount(int32_t appRunCount) {
    getAJClass()->callStatic("setAppRunCount", {appRunCount});
}

void TAVOManager::shareString(std::string_view shareSubject, std::string_view shareBody) {
    debug("shareString subject " + std::string(shareSubject) + " body " + std::string(shareBody));
    getAJClass()->callStatic("shareString",
                             {std::monostate{}, std::string(shareSubject), std::string(shareBody)});
}

void TAVOManager::mailString(std::string_view address, std::string_view subject, std::string_view body) {
    debug("mailString subject " + std::string(subject) + " body " + std::string(body));
    getAJClass()->callStatic(
        "mailString", {std::monostate{}, std::string(address), std::string(subject), std::string(body)});
}

void TAVOManager::setGBConfig(std::string_view cfgString) {
    getAJClass()->callStatic("setGBConfig", {std::monostate{}, std::string(cfgString)});
}

}  // namespace tavo
