#pragma once
// The game's links, packaged as data/settings.json (read through TAVOUtil::getStringFromStreamingAssets):
//
//     {"share_link": "https://...", "more_url": "https://...", "rate_url": "market://details?id=..."}
//
// Each key is optional. A missing file, a text that is not a JSON object, or a key whose value is not a
// non-empty string gives that key's default (with a warning line for what was passed over); other keys
// are ignored, so the file can grow. Main thread only.

#include <string>

namespace game {

struct GameSettings {
    static constexpr const char* FILE_NAME = "settings.json";
    static constexpr const char* DEFAULT_SHARE_LINK =
        "https://play.google.com/store/apps/details?id=com.quillet.ringroll";
    static constexpr const char* DEFAULT_MORE_URL = "https://play.google.com/store/apps/developer?id=Quillet";
    static constexpr const char* DEFAULT_RATE_URL = "market://details?id=com.quillet.ringroll";

    std::string shareLink = DEFAULT_SHARE_LINK;
    std::string moreUrl = DEFAULT_MORE_URL;
    std::string rateUrl = DEFAULT_RATE_URL;

    // Reads the packaged file afresh.
    static GameSettings load();
};

}  // namespace game
