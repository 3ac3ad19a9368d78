#pragma once
// Where the game and its `tavo` tool find their packaged assets and keep their data, and what they say of
// themselves to the SDK's host.
//
// Assets, in order: the --assets folder; "../share/ringroll/assets" beside the executable (an installed
// copy); the install prefix it was built for; the source tree's "assets" folder (a build tree). The data
// folder is --data-dir, else $XDG_DATA_HOME/ringroll, else ~/.local/share/ringroll (where the game has
// always kept its progress).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/desktop.h"

namespace ringroll {

inline constexpr const char* APPLICATION_ID = "com.quillet.ringroll";
inline constexpr const char* APPLICATION_VERSION = RINGROLL_VERSION;

inline std::optional<std::filesystem::path> findAssets(const std::optional<std::filesystem::path>& requested,
                                                       std::string* why = nullptr) {
    std::vector<std::filesystem::path> candidates;
    if (auto installed = tavo::besideExecutable("../share/ringroll/assets")) candidates.push_back(*installed);
    candidates.emplace_back(RINGROLL_INSTALLED_ASSETS);
    candidates.emplace_back(RINGROLL_SOURCE_ASSETS);
    return tavo::findAssets(requested, candidates, why);
}

inline std::filesystem::path defaultDataDir() {
    // The game's folder predates the host's default (named after the application id); progress stays put.
    return tavo::DesktopHost::defaultDataDir("ringroll");
}

inline std::optional<tavo::platform::SystemLanguage> parseLanguage(std::string_view text) {
    return tavo::parseLanguage(text);
}

// Host options for this game: its id and version, its assets and data folder.
inline tavo::DesktopHostOptions hostOptions(std::filesystem::path assetsDir, std::filesystem::path dataDir) {
    tavo::DesktopHostOptions options;
    options.applicationId = APPLICATION_ID;
    options.version = APPLICATION_VERSION;
    options.assetsDir = std::move(assetsDir);
    options.dataDir = std::move(dataDir);
    return options;
}

}  // namespace ringroll
