#include "tavo/desktop/EventBatch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "tavo/platform/json/Json.h"

namespace tavo::platform::batch {
namespace {

bool nameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool plainName(std::string_view v, std::size_t min, std::size_t max) {
    return v.size() >= min && v.size() <= max &&
           std::all_of(v.begin(), v.end(), [](char c) { return nameChar(static_cast<unsigned char>(c)); });
}

bool printable(std::string_view v, std::size_t min, std::size_t max, bool blank) {
    if (v.size() < min || v.size() > max) return false;
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < (blank ? 0x20 : 0x21) || c > 0x7e) return false;
    }
    return true;
}

bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// A JSON integer (not a quoted number, not a fraction) within [min, max].
std::optional<int64_t> integer(const JsonObject& value, int64_t min, int64_t max) {
    if (value.kind() != JsonObject::Kind::Integer) return std::nullopt;
    const auto v = value.asInt();
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

std::optional<std::string> string(const JsonObject& value) {
    if (!value.isString()) return std::nullopt;
    return value.asString().value_or(std::string());
}

}  // namespace

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        uint32_t cp = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

bool checkContext(const DeliveryContext& c, std::string* why) {
    if (!plainName(c.app, 1, 255)) return fail(why, "\"app\" must be 1 to 255 of [A-Za-z0-9._-]");
    if (!printable(c.version, 1, 64, false))
        return fail(why, "\"version\" must be 1 to 64 printable characters without blanks");
    if (!plainName(c.channel, 0, 128)) return fail(why, "\"channel\" must be 0 to 128 of [A-Za-z0-9._-]");
    if (!plainName(c.device, 1, 128)) return fail(why, "\"device\" must be 1 to 128 of [A-Za-z0-9._-]");
    if (!printable(c.experiment, 0, 128, true))
        return fail(why, "\"experiment\" must be 0 to 128 printable characters");
    if (!c.key.empty() && (c.key.size() != 64 || !std::all_of(c.key.begin(), c.key.end(), [](char ch) {
                               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
                           })))
        return fail(why, "\"key\" must be 64 of [0-9a-f]");
    return true;
}

bool checkEvent(const BatchEvent& e, std::string* why) {
    if (e.seq < 1 || e.seq > MAX_SEQ) return fail(why, "\"seq\" must be an integer from 1 to 2^53-1");
    if (e.time < 0) return fail(why, "\"time\" must be an integer of 0 or more");
    if (!plainName(e.vendor, 1, 64)) return fail(why, "\"vendor\" must be 1 to 64 of [A-Za-z0-9._-]");
    if (e.name.empty() || e.name.size() > MAX_NAME_BYTES || !validUtf8(e.name) ||
        std::any_of(e.name.begin(), e.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return fail(why, "\"name\" must be 1 to 256 bytes of UTF-8 without control characters");
    if (e.params.size() > MAX_PARAMS_BYTES || !validUtf8(e.params) ||
        e.params.find('\0') != std::string::npos)
        return fail(why, "\"params\" must be at most 16384 bytes of UTF-8 without NUL");
    return true;
}

std::string encode(const EventBatch& b) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const BatchEvent& e : b.events)
        events.push_back(
            {{"seq", e.seq}, {"time", e.time}, {"vendor", e.vendor}, {"name", e.name}, {"params", e.params}});
    nlohmann::ordered_json doc = {{"v", FORMAT},
                                  {"app", b.context.app},
                                  {"version", b.context.version},
                                  {"channel", b.context.channel},
                                  {"device", b.context.device},
                                  {"experiment", b.context.experiment}};
    if (!b.context.key.empty()) doc["key"] = b.context.key;
    doc["dropped"] = b.dropped;
    doc["events"] = std::move(events);
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<EventBatch> decode(std::string_view json, std::string* why, bool* tooMany) {
    if (tooMany) *tooMany = false;
    std::string parseError;
    JsonLimits limits;
    limits.maxBytes = MAX_JSON_BYTES;
    limits.maxDepth = 4;
    const auto root = parseJsonObject(json, &parseError, limits);
    if (!root) {
        fail(why, "not a JSON object: " + parseError);
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 8> TOP{"v",      "app",        "version", "channel",
                                                         "device", "experiment", "dropped", "events"};
    static constexpr std::array<std::string_view, 5> EVENT{"seq", "time", "vendor", "name", "params"};
    for (const auto& [key, value] : root->entries())
        if (std::find(TOP.begin(), TOP.end(), key) == TOP.end() && key != "key") {
            fail(why, "unknown field \"" + key.substr(0, 64) + "\"");
            return std::nullopt;
        }
    for (std::string_view key : TOP)
        if (!root->contains(key)) {
            fail(why, "missing field \"" + std::string(key) + "\"");
            return std::nullopt;
        }
    if (integer(root->get("v"), FORMAT, FORMAT) != FORMAT) {
        fail(why, "\"v\" must be 1");
        return std::nullopt;
    }
    EventBatch b;
    struct Field {
        const char* key;
        std::string* into;
    };
    for (const Field& f : {Field{"app", &b.context.app}, Field{"version", &b.context.version},
                           Field{"channel", &b.context.channel}, Field{"device", &b.context.device},
                           Field{"experiment", &b.context.experiment}}) {
        auto v = string(root->get(f.key));
        if (!v) {
            fail(why, std::string("\"") + f.key + "\" must be a string");
            return std::nullopt;
        }
        *f.into = std::move(*v);
    }
    if (root->contains("key")) {
        auto v = string(root->get("key"));
        if (!v) {
            fail(why, "\"key\" must be a string");
            return std::nullopt;
        }
        b.context.key = std::move(*v);
        if (b.context.key.empty()) {
            fail(why, "\"key\" must be 64 of [0-9a-f]");
            return std::nullopt;
        }
    }
    if (!checkContext(b.context, why)) return std::nullopt;
    const auto dropped = integer(root->get("dropped"), 0, MAX_SEQ);
    if (!dropped) {
        fail(why, "\"dropped\" must be an integer from 0 to 2^53-1");
        return std::nullopt;
    }
    b.dropped = *dropped;
    const JsonObject events = root->get("events");
    if (events.isArray() && events.size() > MAX_EVENTS && tooMany) *tooMany = true;
    if (!events.isArray() || events.size() == 0 || events.size() > MAX_EVENTS) {
        fail(why, "\"events\" must be an array of 1 to " + std::to_string(MAX_EVENTS) + " events");
        return std::nullopt;
    }
    b.events.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const JsonObject e = events.at(i);
        const std::string at = "events[" + std::to_string(i) + "]";
        if (!e.isObject()) {
            fail(why, at + " must be an object");
            return std::nullopt;
        }
        for (const auto& [key, value] : e.entries())
            if (std::find(EVENT.begin(), EVENT.end(), key) == EVENT.end()) {
                fail(why, at + ": unknown field \"" + key.substr(0, 64) + "\"");
                return std::nullopt;
            }
        BatchEvent event;
        const auto seq = integer(e.get("seq"), 1, MAX_SEQ);
        const auto time = integer(e.get("time"), 0, INT64_MAX);
        auto vendor = string(e.get("vendor"));
        auto name = string(e.get("name"));
        auto params = string(e.get("params"));
        if (!seq || !time || !vendor || !name || !params) {
            fail(why, at + " needs the integers \"seq\" (1 to 2^53-1) and \"time\" (0 or more) and the "
                           "strings \"vendor\", \"name\" and \"params\"");
            return std::nullopt;
        }
        event.seq = *seq;
        event.time = *time;
        event.vendor = std::move(*vendor);
        event.name = std::move(*name);
        event.params = std::move(*params);
        std::string fieldWhy;
        if (!checkEvent(event, &fieldWhy)) {
            fail(why, at + ": " + fieldWhy);
            return std::nullopt;
        }
        if (!b.events.empty() && event.seq <= b.events.back().seq) {
            fail(why, at + ": sequence numbers must increase within a batch");
            return std::nullopt;
        }
        b.events.push_back(std::move(event));
    }
    return b;
}

}  // namespace tavo::platform::batch
