// The remote refresh of the ad configuration (AdvertManager::updateRemoteConfig), the last step of the SDK's
// remote refresh.

#include <string>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/web/WebClient.h"

namespace tavo {

using tavo::platform::OptString;

namespace {

void debug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, AdvertManager::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, AdvertManager::TAG, msg);
}

}  // namespace

tavo::platform::FrameSequence AdvertManager::updateRemoteConfig(OptString channel) {
    const tavo::platform::WebForm form = TAVOUtil::getWebRequestParam(channel);
    const std::string url = TAVOSettings::current().configServer + ADCONFIG_PATH;
    debug("updateRemoteConfig " + url);
    const tavo::platform::WebRequestHandle request = TAVOUtil::webPost(url, form);
    co_await tavo::platform::webRequestDone(request);

    if (request->transportError() || request->httpError()) {
        error("get remote config netRequest error " + request->error());
        co_return;
    }
    const OptString stored = TAVOUtil::getPreferenceString(TAVOUtil::PREFERENCE_TAG_ADCONFIG);
    const std::string& text = request->body();
    if (text.empty()) {
        error("get remote config error");
        co_return;
    }
    if (stored && *stored == text) {
        debug("get remote config same with local");
        co_return;
    }
    debug("get remote config " + text);
    // Rebuilt first, stored only once the manager has taken it: a refused text never becomes the next
    // start's configuration.
    if (libInitByJConfigText(text)) TAVOUtil::setPreferenceString(TAVOUtil::PREFERENCE_TAG_ADCONFIG, text);
}

}  // namespace tavo
