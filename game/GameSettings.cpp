#include "GameSettings.h"

#include "GameLog.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/json/Json.h"

namespace game {

namespace {

void take(const tavo::platform::JsonObject& root, const char* key, std::string& into) {
    const tavo::platform::JsonObject value = root.get(key);
    if (value.isNull()) return;
    if (!value.isString() || value.asString().value_or("").empty()) {
        gameLog(tavo::platform::LogSeverity::Warning,
                std::string("GameSettings: \"") + key + "\" is not a non-empty text; using " + into);
        return;
    }
    into = *value.asString();
}

}  // namespace

GameSettings GameSettings::load() {
    GameSettings settings;
    const tavo::platform::OptString text = tavo::TAVOUtil::getStringFromStreamingAssets(FILE_NAME);
    if (!text) {
        gameLog(tavo::platform::LogSeverity::Warning,
                std::string("GameSettings: ") + FILE_NAME + " could not be read; using the defaults");
        return settings;
    }
    std::string why;
    const auto parsed = tavo::platform::parseJsonObject(*text, &why);
    if (!parsed) {
        gameLog(tavo::platform::LogSeverity::Warning, std::string("GameSettings: ") + FILE_NAME +
                                                          " is not a JSON object (" + why +
                                                          "); using the defaults");
        return settings;
    }
    take(*parsed, "share_link", settings.shareLink);
    take(*parsed, "more_url", settings.moreUrl);
    take(*parsed, "rate_url", settings.rateUrl);
    return settings;
}

}  // namespace game
