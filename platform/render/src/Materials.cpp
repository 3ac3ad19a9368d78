#include "tavo/render/Materials.h"

#include <cmath>

namespace tavo::platform::render {
namespace {

Rgba grey(int v) {
    const auto c = static_cast<uint8_t>(std::clamp(v, 0, 255));
    return {c, c, c, 255};
}

}  // namespace

const std::vector<std::string>& patternNames() {
    static const std::vector<std::string> names{"stripes", "checker", "grid", "dots"};
    return names;
}

std::optional<Image> generatePattern(std::string_view name) {
    constexpr int n = kPatternSize;
    Image tile(n, n);
    if (name == "stripes") {
        // Four diagonal bands per tile, so the tile repeats seamlessly.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) tile.set(x, y, grey(((x + y) / (n / 8)) % 2 == 0 ? 255 : 190));
    } else if (name == "checker") {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                tile.set(x, y, grey(((x / (n / 2)) + (y / (n / 2))) % 2 == 0 ? 255 : 200));
    } else if (name == "grid") {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) tile.set(x, y, grey(x < 3 || y < 3 ? 170 : 245));
    } else if (name == "dots") {
        const float c = (n - 1) * 0.5f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c);
                tile.set(x, y, grey(d < n * 0.25f ? 185 : 250));
            }
    } else {
        return std::nullopt;
    }
    return tile;
}

}  // namespace tavo::platform::render
