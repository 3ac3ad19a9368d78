#include "app/VideoDriver.h"

#include <SDL.h>

#include <cstdlib>

namespace ringroll::app {

std::optional<std::string> currentVideoDriver() {
    const char* name = SDL_GetCurrentVideoDriver();
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

bool invisibleVideoDriver(const std::string& driver) {
    if (driver != "offscreen" && driver != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || driver != asked;
}

}  // namespace ringroll::app
