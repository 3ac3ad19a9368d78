#pragma once
// The persistent key-value preference store of strings and 32-bit integers.
//
// A key holds either a string or an integer. A typed read of a key that holds the other type answers the
// default it was given, as if the key were absent (a string "5" is not read as the integer 5, nor an integer
// as its text). Setting a key replaces its value and its type.
//
// Main thread only; no lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavo/platform/OptString.h"

namespace platform {

using PreferenceValue = std::variant<std::string, int32_t>;

struct PreferenceEntry {
    std::string key;
    PreferenceValue value;
};

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual OptString getString(std::string_view key, OptString defaultValue) = 0;
    virtual int32_t getInt(std::string_view key, int32_t defaultValue) = 0;
    // Setters and remove answer false, with an error line, when the value could not be kept.
    virtual bool setString(std::string_view key, std::string_view value) = 0;
    virtual bool setInt(std::string_view key, int32_t value) = 0;
    virtual bool remove(std::string_view key) = 0;
    // Every entry, ordered by key.
    virtual std::vector<PreferenceEntry> entries() = 0;
};

}  // namespace platform
