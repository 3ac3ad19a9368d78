// The remote refresh of the game configuration, the form of the configuration requests and the download
// operation (TAVOManager::updateRemoteConfig, TAVOUtil::getWebRequestParam, TAVOUtil::netRequest).

#include <string>
#include <utility>

#include "core/TAVOManagerState.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/json/Json.h"
#include "tavo/platform/web/WebClient.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::textOf;

namespace {

void managerDebug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAVOManager::TAG, msg);
}
void managerError(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOManager::TAG, msg);
}
void utilDebug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAVOUtil::TAG, msg);
}
void utilError(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOUtil::TAG, msg);
}

bool failed(const tavo::platform::WebRequest& request) {
    return request.transportError() || request.httpError();
}

}  // namespace

// ---- TAVOUtil ---------------------------------------------------------------------------------------------

tavo::platform::WebForm TAVOUtil::getWebRequestParam(const OptString& channel) {
    const std::string did = DeviceID();
    tavo::platform::WebForm form;
    form.emplace_back("did", did);
    OptString package = TAVOManager::getGBConfigString("base_application_id");
    if (!package) package = tavo::platform::device().applicationId();
    form.emplace_back("package_name", *package);
    form.emplace_back("channel", std::string(textOf(channel)));
    form.emplace_back("os", "Android");
    TAVOLog(LOG_TYPE_DEBUG, TAG,
            "getWebRequestParam did " + did + " package_name " + *package + " channel " +
                std::string(textOf(channel)));
    return form;
}

tavo::platform::WebRequestHandle TAVOUtil::webPost(std::string url, const tavo::platform::WebForm& form) {
    if (tavo::platform::WebClient* web = tavo::platform::services().web)
        return web->post(std::move(url), form);
    return tavo::platform::WebRequest::finished(std::move(url), true, 0, "", "no web client installed");
}

tavo::platform::WebRequestHandle TAVOUtil::webGet(std::string url) {
    if (tavo::platform::WebClient* web = tavo::platform::services().web) return web->get(std::move(url));
    return tavo::platform::WebRequest::finished(std::move(url), true, 0, "", "no web client installed");
}

tavo::platform::FrameSequence TAVOUtil::netRequest(std::string url, std::string filename) {
    utilDebug("Download url " + url);
    const tavo::platform::WebRequestHandle request = webGet(url);
    co_await tavo::platform::webRequestDone(request);
    utilDebug("Download url " + url + " return ");
    if (failed(*request)) {
        utilError("QuorvantaNetLoader netRequest error " + request->error());
    } else {
        std::string why;
        if (tavo::platform::writeFileAtomic(filename, request->body(), &why))
            utilDebug("Download file save file " + filename);
        else
            utilError("Download file save file failed " + filename + ": " + why);
    }
    utilDebug("Download file return call");
}

// ---- TAVOManager ------------------------------------------------------------------------------------------

tavo::platform::FrameSequence TAVOManager::updateRemoteConfig() {
    if (!s_state.m_ifInit) {
        managerError("updateRemoteConfig refused, TAVOManager init has not run");
        co_return;
    }
    const tavo::platform::WebForm form = TAVOUtil::getWebRequestParam(s_state.m_channel);
    const std::string url = TAVOSettings::current().configServer + GBCONFIG_PATH;
    managerDebug("updateRemoteConfig " + url);
    const tavo::platform::WebRequestHandle request = TAVOUtil::webPost(url, form);
    co_await tavo::platform::webRequestDone(request);

    if (failed(*request)) {
        managerError("get remote config netRequest error " + request->error());
    } else {
        const OptString stored = TAVOUtil::getPreferenceString(TAVOUtil::PREFERENCE_TAG_GBCONFIG);
        const std::string& text = request->body();
        if (text.empty()) {
            managerError("get remote config error");
        } else if (stored && *stored == text) {
            managerDebug("get remote config same with local");
        } else {
            managerDebug("get remote config " + text);
            // Applied, then stored, then passed on; a text that cannot be applied goes no further, and the
            // ad refresh does not run after it.
            std::string why;
            const auto parsed = tavo::platform::parseJsonObject(text, &why);
            if (!parsed) {
                managerError("get remote config refused, not a JSON object: " + why);
                co_return;
            }
            managerDebug("read gbcfg " + text);
            applyGbConfig(*parsed);
            TAVOUtil::setPreferenceString(TAVOUtil::PREFERENCE_TAG_GBCONFIG, text);
            setGBConfig(text);
        }
    }

    AdvertManager* manager = s_state.m_adManager;
    if (manager == nullptr) {
        managerError("updateRemoteConfig no ad manager, the ad configuration is not refreshed");
        co_return;
    }
    tavo::platform::FrameSequence adRefresh = manager->updateRemoteConfig(s_state.m_channel);
    co_await std::move(adRefresh);
}

}  // namespace tavo
