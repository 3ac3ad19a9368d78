/*
 * Reads and writes single pixels of an RGBA image in memory, and moves whole images to and from
 * files through SDL surfaces. Pixels lie row by row from the top, four bytes each in the order r,
 * g, b, a, and saving and loading both rely on that layout. Failures are logged and come back as
 * false or an empty optional, in the build without SDL_image too.
 */
#include <SDL.h>
#ifndef TAVO_RENDER_NO_IMAGE_FILES
#include <SDL_image.h>
#endif

#include <cstring>

#include "tavo/render/Image.h"
#include "tavo/render/RenderLog.h"

namespace platform::render {

// A position outside the image reads as transparent black. Inside, width 4 with x 2 and y 1 gives
// (1 * 4 + 2) * 4 = 24 as the index of the red byte.
Rgba Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Image::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    rgba[i] = c.r;
    rgba[i + 1] = c.g;
    rgba[i + 2] = c.b;
    rgba[i + 3] = c.a;
}

#ifdef TAVO_RENDER_NO_IMAGE_FILES
// A build without SDL_image (the browser's): no image files.
bool savePng(const Image&, const std::string& path) {
    renderLog(LogSeverity::Error, "screenshot: cannot write " + path + ": no image files in this build");
    return false;
}

std::optional<Image> loadImage(const std::string& path) {
    renderLog(LogSeverity::Error, "screenshot: cannot read " + path + ": no image files in this build");
    return std::nullopt;
}
#else
bool savePng(const Image& image, const std::string& path) {
    // The surface below borrows this buffer and trusts the sizes it is given, so a 4 by 2 image
    // must hold exactly 32 bytes.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        renderLog(LogSeverity::Error, "screenshot: no frame to write to " + path);
        return false;
    }
    // SDL only reads the pixels, but its API takes them as non-const.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width, image.height,
                                           32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        renderLog(LogSeverity::Error,
                  std::string("screenshot: cannot write ") + path + ": " + SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok)
        renderLog(LogSeverity::Error,
                  std::string("screenshot: cannot write ") + path + ": " + IMG_GetError());
    SDL_FreeSurface(surface);
    return ok;
}

std::optional<Image> loadImage(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        renderLog(LogSeverity::Error, std::string("screenshot: cannot read ") + path + ": " + IMG_GetError());
        return std::nullopt;
    }
    // Files come in many pixel formats, palettes included; RGBA32 means r, g, b, a in memory order
    // on either endianness.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) {
        renderLog(LogSeverity::Error, std::string("screenshot: cannot read ") + path + ": " + SDL_GetError());
        return std::nullopt;
    }
    Image image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Rows are copied singly because a surface may pad them: at width 3 and pitch 16, row 2 starts
    // at source byte 32 but at image byte 24.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}
#endif

}  // namespace platform::render
