#pragma once
// gzip streams (RFC 1952) over zlib: what the event delivery sends and what the collector takes.

#include <cstddef>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform::gzip {

// One gzip member holding `data` (zlib's level `level`, 1 fastest to 9 smallest).
std::string compressed(std::string_view data, int level = 6);

enum class Inflated {
    Ok,
    TooLarge,   // the data inflates to more than the limit: stopped there (a "gzip bomb" costs no more)
    Malformed,  // not one whole gzip member: bad header or data, a wrong check value, cut short, bytes after
                // it
};

// Inflates one gzip member into `out`, never holding more than `maxOut` bytes of output.
Inflated decompress(std::string_view gz, std::size_t maxOut, std::string& out);

}  // namespace tavo::platform::gzip

#pragma GCC visibility pop
