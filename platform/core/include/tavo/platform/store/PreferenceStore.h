#pragma once
// The persistent key-value preference store of strings and 32-bit integers.
//
// A key holds either a string or an integer. A typed read of a key that holds the other type answers the
// default it was given, as if the key were absent (a string "5" is not read as the integer 5, nor an integer
// as its text). Setting a key replaces its value and its type.
//
// Main thread only; no lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

using PreferenceValue = std::variant<std::string, int32_t>;

// Where the values live: the file (reads and writes), the file opened read-only (its values are read,
// every write is refused), or memory only for this run (the file could not be used at all).
enum class StoreMode { File, ReadOnly, Memory };

struct PreferenceEntry {
    std::string key;
    PreferenceValue value;
};

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    virtual OptString getString(std::string_view key, OptString defaultValue) = 0;
    virtual int32_t getInt(std::string_view key, int32_t defaultValue) = 0;
    // Setters and remove answer false when the change did not reach the file: with an error line when the
    // write failed or the store is read-only; in memory mode (said once, when the store was opened) the
    // change is kept for this run only.
    virtual bool setString(std::string_view key, std::string_view value) = 0;
    virtual bool setInt(std::string_view key, int32_t value) = 0;
    virtual bool remove(std::string_view key) = 0;
    // Every entry, ordered by key.
    virtual std::vector<PreferenceEntry> entries() = 0;
    // The value of `key` with its type, or nothing when the key is absent. A store that keeps an index
    // answers from it; this one walks the entries.
    virtual std::optional<PreferenceValue> find(std::string_view key) {
        for (auto& entry : entries()) {
            if (entry.key == key) return std::move(entry.value);
        }
        return std::nullopt;
    }

    // Read-modify-write of an integer as one step: `update` gets the current value (`defaultValue` when the
    // key is absent or holds a string) and answers the new one, which is stored. A store shared with other
    // processes reads and writes the value in its file under one write lock, so no other process's update
    // is lost in between. Answers the new value, or nothing (with an error line) when it could not be kept.
    virtual std::optional<int32_t> updateInt(std::string_view key, int32_t defaultValue,
                                             const std::function<int32_t(int32_t)>& update) {
        const int32_t next = update(getInt(key, defaultValue));
        if (!setInt(key, next)) return std::nullopt;
        return next;
    }

    virtual StoreMode mode() const { return StoreMode::File; }
    // Why the store is not in File mode, for a user; empty in File mode.
    virtual std::string modeReason() const { return {}; }
};

}  // namespace tavo::platform

#pragma GCC visibility pop
