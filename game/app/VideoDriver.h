#pragma once
// Which of SDL's video drivers the window runs on. SDL falls back to its "offscreen" driver when no display
// can be reached (DISPLAY pointing nowhere): a window then opens without error but nobody can see it, so
// the player refuses such a window unless that driver was asked for (SDL_VIDEODRIVER).

#include <optional>
#include <string>

namespace ringroll::app {

// The current video driver's name ("x11", "wayland", "offscreen", ...); nothing before video starts.
std::optional<std::string> currentVideoDriver();
// True when `driver` shows nothing on a screen and the environment did not ask for it.
bool invisibleVideoDriver(const std::string& driver);

}  // namespace ringroll::app
