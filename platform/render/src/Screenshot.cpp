#include <SDL.h>
#ifndef TAVO_RENDER_NO_IMAGE_FILES
#include <SDL_image.h>
#endif

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tavo/platform/Files.h"
#include "tavo/render/Image.h"
#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {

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
namespace {

// An SDL stream that appends what is written to a string: the PNG is made in memory, then written to the
// file in one checked step.
size_t SDLCALL appendWritten(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(stream->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    return count;
}

Sint64 SDLCALL writtenSize(SDL_RWops* stream) {
    return static_cast<Sint64>(static_cast<std::string*>(stream->hidden.unknown.data1)->size());
}

Sint64 SDLCALL tellOnly(SDL_RWops* stream, Sint64 offset, int whence) {
    // Only "where am I" is answered: the encoder writes from start to end.
    if (offset == 0 && whence == RW_SEEK_CUR) return writtenSize(stream);
    return SDL_SetError("the PNG stream cannot seek");
}

size_t SDLCALL noRead(SDL_RWops*, void*, size_t, size_t) {
    SDL_SetError("the PNG stream cannot be read");
    return 0;
}

int SDLCALL freeStream(SDL_RWops* stream) {
    SDL_FreeRW(stream);
    return 0;
}

// The PNG encoding of `surface`, or nothing with `why` set.
std::optional<std::string> encodePng(SDL_Surface* surface, std::string& why) {
    std::string bytes;
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        why = SDL_GetError();
        return std::nullopt;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = writtenSize;
    stream->seek = tellOnly;
    stream->read = noRead;
    stream->write = appendWritten;
    stream->close = freeStream;
    stream->hidden.unknown.data1 = &bytes;
    if (IMG_SavePNG_RW(surface, stream, 1) != 0) {
        why = IMG_GetError();
        return std::nullopt;
    }
    return bytes;
}

// Where a screenshot named `path` is written: the path itself, or the regular file a link names. Nothing,
// with `why` set, when it names something other than a regular file (a FIFO would hold the writer until a
// reader came; a device such as /dev/full swallows or refuses the bytes; a folder cannot be replaced).
std::optional<std::filesystem::path> screenshotTarget(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (own.type() == fs::file_type::not_found) return fs::path(path);
    const fs::file_status target = fs::status(path, ec);
    switch (target.type()) {
        case fs::file_type::regular:
            break;
        case fs::file_type::not_found:
            why = "it is a link to nothing";
            return std::nullopt;
        case fs::file_type::directory:
            why = "it is a folder";
            return std::nullopt;
        case fs::file_type::fifo:
            why = "it is a FIFO, not a regular file";
            return std::nullopt;
        case fs::file_type::character:
        case fs::file_type::block:
            why = "it is a device, not a regular file";
            return std::nullopt;
        default:
            why = "it is not a regular file";
            return std::nullopt;
    }
    if (own.type() != fs::file_type::symlink) return fs::path(path);
    fs::path resolved = fs::canonical(path, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    return resolved;
}

}  // namespace

bool savePng(const Image& image, const std::string& path) {
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        renderLog(LogSeverity::Error, "screenshot: no frame to write to " + path);
        return false;
    }
    const auto failed = [&](const std::string& why) {
        renderLog(LogSeverity::Error, "screenshot: cannot write " + path + ": " + why);
        return false;
    };
    std::string why;
    const std::optional<std::filesystem::path> target = screenshotTarget(path, why);
    if (!target) return failed(why);
    // SDL only reads the pixels, but its API takes them as non-const.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width, image.height,
                                           32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return failed(SDL_GetError());
    const std::optional<std::string> png = encodePng(surface, why);
    SDL_FreeSurface(surface);
    if (!png) return failed(why);
    // A temporary file beside the target, renamed over it once every byte is on disk: a full disk leaves
    // the old file (or none), never a cut one.
    if (!tavo::platform::writeFileAtomic(*target, *png, &why)) return failed(why);
    return true;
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

}  // namespace tavo::platform::render
