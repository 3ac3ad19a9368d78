#pragma once
// A string that may be null. The SDK tells a null string apart from an empty one
// (an absent configuration key reads as null, an empty text as "").

#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform {

using OptString = std::optional<std::string>;

// The text a possibly-null string contributes to a log line or a parameter string: a null string adds
// nothing.
inline std::string_view textOf(const OptString& s) {
    return s ? std::string_view(*s) : std::string_view();
}

}  // namespace tavo::platform

#pragma GCC visibility pop
