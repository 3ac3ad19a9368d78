#pragma once
// What the ad controllers need to know of the game's display.

#include <functional>

#pragma GCC visibility push(default)

namespace tavo {

// Where the controllers learn the screen's width in pixels (TopOn banners are requested at that width and
// 200 pixels high); null puts back the design width, 720. Main thread only.
void setAdScreenWidthSource(std::function<int()> source);

}  // namespace tavo

#pragma GCC visibility pop
