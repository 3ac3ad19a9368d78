#include "tavo/desktop/Gzip.h"

#include <zlib.h>

#include <algorithm>

namespace tavo::platform::gzip {
namespace {

constexpr int GZIP_WINDOW = 15 + 16;  // zlib: a gzip header and trailer around the deflate data

}  // namespace

std::string compressed(std::string_view data, int level) {
    z_stream z{};
    if (deflateInit2(&z, std::clamp(level, 1, 9), Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

Inflated decompress(std::string_view gz, std::size_t maxOut, std::string& out) {
    out.clear();
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK) return Inflated::Malformed;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    char chunk[16 * 1024];
    Inflated result = Inflated::Malformed;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - z.avail_out;
        if (out.size() + got > maxOut) {
            result = Inflated::TooLarge;
            break;
        }
        out.append(chunk, got);
        if (rc == Z_STREAM_END) {
            // One member and nothing after it.
            result = z.avail_in == 0 ? Inflated::Ok : Inflated::Malformed;
            break;
        }
        if (rc != Z_OK) break;  // bad data, a bad check value, or input that ends before the member does
        if (got == 0 && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (result != Inflated::Ok) out.clear();
    return result;
}

}  // namespace tavo::platform::gzip
