#pragma once
// Materials: a colour, optionally multiplied by a procedurally generated greyscale pattern. Patterns are
// named; the renderer makes each one texture on first use and keeps it.
//
// Patterns: "stripes" (diagonal bands), "checker" (squares), "grid" (thin lines on a light ground),
// "dots" (round spots). Each is a 64x64 tile, light grey to white, so the material's colour shows through
// brightened or darkened but never changes hue. An unknown name draws the plain colour (one warning line
// per name). On boxes the tile repeats every `tile` caller units along both sides; on polygons, circles and
// rings the pattern is stretched once over the shape's bounds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/render/Image.h"
#include "tavo/render/Types.h"

namespace tavo::platform::render {

struct Material {
    Rgba color{255, 255, 255, 255};
    std::string pattern;  // empty: the plain colour
    float tile = 1.0f;    // caller units per pattern tile (boxes)

    static Material solid(Rgba c) { return {c, {}, 1.0f}; }
    static Material patterned(Rgba c, std::string name, float tileSize) {
        return {c, std::move(name), tileSize};
    }
};

inline constexpr int kPatternSize = 64;

// The names above, in that order.
const std::vector<std::string>& patternNames();
// The tile of a named pattern, nullopt for an unknown name.
std::optional<Image> generatePattern(std::string_view name);

}  // namespace tavo::platform::render
