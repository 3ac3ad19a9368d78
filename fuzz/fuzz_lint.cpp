// The configuration linter on any text. The first byte chooses: the ad configuration alone, the game
// configuration alone, or a pair (the rest cut at its first NUL: ad configuration, then game
// configuration, checked against the ad configuration's placements). Every finding is formatted.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ConfigLint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t bytes = 0;
    const auto format = [&](const std::vector<ringroll::lint::Finding>& findings) {
        for (const auto& f : findings) bytes += ringroll::lint::formatFinding("fuzz.json", f).size();
    };
    switch (data[0] % 3) {
        case 0:
            format(ringroll::lint::checkAdConfig(text));
            break;
        case 1:
            format(ringroll::lint::checkGameConfig(text));
            break;
        default: {
            const std::size_t cut = text.find('\0');
            const std::string_view ad = text.substr(0, cut);
            const std::string_view game =
                cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
            const auto placements = ringroll::lint::placementNames(ad);
            format(ringroll::lint::checkAdConfig(ad));
            format(ringroll::lint::checkGameConfig(game, &placements));
            break;
        }
    }
    return bytes == SIZE_MAX ? 1 : 0;
}
