#pragma once
// An RGBA image in memory (rows top to bottom, 4 bytes a pixel in the order R, G, B, A) and its PNG files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo/render/Types.h"

namespace tavo::platform::render {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y); outside the image, transparent black.
    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba c);
};

// Writes `image` as a PNG file: made in memory, written to a temporary file beside `path` and renamed over
// it, so a failed write (a full disk) leaves no cut file. Only a regular file (or a link to one) is
// replaced: a FIFO, a device or a folder is refused at once. False, with an error line naming the path, when
// the image is empty or the file cannot be written.
bool savePng(const Image& image, const std::string& path);
// Reads a PNG (or any format SDL_image reads) as RGBA; nullopt, with an error line, when it cannot.
std::optional<Image> loadImage(const std::string& path);

}  // namespace tavo::platform::render
