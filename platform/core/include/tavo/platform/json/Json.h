#pragma once
// The JSON reader: a parsed document and handles to its values.
//
// A `JsonObject` is a cheap, copyable handle to one value of a parsed document (the document lives as long
// as any handle to it). A default-constructed handle is null. Lookup of a top-level key is exact and
// case-sensitive; an absent key gives null. Arrays and objects iterate in document order.
//
// Outside text is bounded before it is parsed: `JsonLimits` caps its size and its nesting depth. A parse
// failure is a message with its byte position; no exception leaves this interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct JsonLimits {
    std::size_t maxBytes = 4 * 1024 * 1024;
    int maxDepth = 64;
};

class JsonObject {
  public:
    enum class Kind { Null, Boolean, Integer, Float, String, Array, Object };

    JsonObject() = default;

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isString() const { return kind() == Kind::String; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Float; }

    // The value of a key of this object; null when this is not an object or the key is absent.
    JsonObject get(std::string_view key) const;
    bool contains(std::string_view key) const;

    // A string gives its text; a number its decimal text ("12", "-3", "1.5"); a boolean "true" or "false";
    // an array or object its compact JSON text; null gives null.
    OptString asString() const;
    // An integer number, a float with no fraction, or a string holding a decimal integer (optional sign,
    // digits only) gives its value when it fits in 64 bits; everything else gives nothing.
    std::optional<int64_t> asInt() const;
    // Only a JSON boolean converts.
    std::optional<bool> asBool() const;

    // Arrays: element count and elements. Objects: entry count and entries. Others: 0 and nothing.
    std::size_t size() const;
    JsonObject at(std::size_t index) const;
    std::vector<std::pair<std::string, JsonObject>> entries() const;
    std::vector<JsonObject> elements() const;

    std::string dump() const;

  private:
    friend struct JsonAccess;
    std::shared_ptr<const void> m_doc;  // keeps the document alive
    const void* m_node = nullptr;       // a value inside that document
};

// The document's root, or nothing when the text is over the limits or is not JSON; `why` then gets the
// reason with its byte position ("syntax error ... at byte 12").
std::optional<JsonObject> parseJson(std::string_view text, std::string* why = nullptr,
                                    const JsonLimits& limits = {});

// Parses and demands an object at the top level.
std::optional<JsonObject> parseJsonObject(std::string_view text, std::string* why = nullptr,
                                          const JsonLimits& limits = {});

}  // namespace tavo::platform

#pragma GCC visibility pop
