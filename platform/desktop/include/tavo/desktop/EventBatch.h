#pragma once
// A batch of events on its way from a device to the collector: one JSON object, sent gzip-compressed as
// the body of POST /collect. Both ends use this file, so what a device sends is what the collector takes.
//
//   {"v":1,"app":"com.quillet.ringroll","version":"1.0.0","channel":"official","device":"7f3e...",
//    "experiment":"","dropped":0,
//    "events":[{"seq":41,"time":638500000000000000,"vendor":"umeng","name":"um_plus_game_level",
//               "params":"reporter,unity|game_level,3|..."}, ...]}
//
// "v" is the format, 1. The device's context: "app" (the application id), "version", "channel" and
// "experiment" (of the game configuration in use, "" when it has none), "device" (the installation id).
// "dropped" is how many events the device's store let go before they were delivered, so far (a running
// count: the collector keeps the largest it saw). "events": the device's sequence number (1, 2, 3 ... in
// the order the events were received; a batch lists them in increasing order), the time it was received
// (the device's local wall clock, in ticks of 100 ns), the analytics vendor, the event name and its
// parameter string.
//
// The rules, every field checked (decode() names the first field that breaks one):
//   app         1 to 255 of [A-Za-z0-9._-]
//   version     1 to 64 printable ASCII characters, no blank
//   channel     0 to 128 of [A-Za-z0-9._-]
//   device      1 to 128 of [A-Za-z0-9._-]
//   experiment  0 to 128 printable ASCII characters (blank included)
//   key         optional: 64 of [0-9a-f], the device's delivery key (below)
//   dropped     an integer, 0 to MAX_SEQ
//   events      1 to MAX_EVENTS of them, sequence numbers strictly increasing
//   seq         an integer, 1 to MAX_SEQ (2^53 - 1: exact in every JSON reader)
//   time        an integer, 0 or more
//   vendor      1 to 64 of [A-Za-z0-9._-]
//   name        1 to 256 bytes of UTF-8, no control character
//   params      0 to 16384 bytes of UTF-8, no NUL
// Numbers must be JSON integers (no quotes, no fraction); no other key is allowed, at either level.
//
// "key" is a secret of the device's own (32 random bytes, made once beside its installation id): the
// first batch that carries one makes it the device id's key at the collector, which from then on takes
// batches of that id only with it (403 otherwise). A batch without "key" is what devices from before it
// send; the collector takes those for ids that have no key yet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace tavo::platform {

struct DeliveryContext {
    std::string app;
    std::string version;
    std::string channel;
    std::string device;
    std::string experiment;
    std::string key = {};  // "" or 64 of [0-9a-f]; never logged
};

struct BatchEvent {
    int64_t seq = 0;
    int64_t time = 0;
    std::string vendor;
    std::string name;
    std::string params;
};

struct EventBatch {
    DeliveryContext context;
    int64_t dropped = 0;
    std::vector<BatchEvent> events;
};

namespace batch {

inline constexpr int FORMAT = 1;
inline constexpr std::size_t MAX_EVENTS = 500;
// The decompressed JSON text.
inline constexpr std::size_t MAX_JSON_BYTES = 1024 * 1024;
// The gzip body as sent.
inline constexpr std::size_t MAX_BODY_BYTES = 512 * 1024;
inline constexpr int64_t MAX_SEQ = (int64_t{1} << 53) - 1;
inline constexpr std::size_t MAX_NAME_BYTES = 256;
inline constexpr std::size_t MAX_PARAMS_BYTES = 16 * 1024;

// Whether the context, or one event, meets the rules above; `why` names the field that does not.
bool checkContext(const DeliveryContext& context, std::string* why = nullptr);
bool checkEvent(const BatchEvent& event, std::string* why = nullptr);

// The JSON text of a batch (as it is: the caller checks it first).
std::string encode(const EventBatch& batch);
// The batch a JSON text holds when every rule holds; otherwise nothing, `why` saying what broke first and
// `tooMany` (when given) set when the only fault found was more than MAX_EVENTS events.
std::optional<EventBatch> decode(std::string_view json, std::string* why = nullptr, bool* tooMany = nullptr);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(std::string_view text);

}  // namespace batch
}  // namespace tavo::platform

#pragma GCC visibility pop
