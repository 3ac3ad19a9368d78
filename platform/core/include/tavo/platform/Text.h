#pragma once
// The byte encodings the system writes and reads in more than one place: percent-encoding (request forms,
// mailto: links), hex digits, JSON string literals written by hand, and control characters made visible in
// a log line or a listing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform::text {

// The value of one hex digit (either case); -1 for a character that is none.
int hexValue(char c);
// Two lower-case (or upper-case) hex digits of a byte.
void appendHexByte(std::string& out, unsigned char byte, bool upper = false);

// "%XX" with upper-case hex for every byte but letters, digits, "-._~" and the bytes listed in `keep`.
void appendPercentEncoded(std::string& out, std::string_view text, std::string_view keep = {});
std::string percentEncoded(std::string_view text, std::string_view keep = {});
// "%XX" to its byte and, with `plusIsSpace`, "+" to a space; nothing when a "%" lacks two hex digits.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

// "[3]": an array element's step in a path of keys ("levels[3].name").
std::string indexStep(std::size_t index);

// Control characters (below 0x20, and 0x7F) as "\xNN" with lower-case hex; every other byte as it is.
std::string escapeControls(std::string_view text);

// `text` as a JSON string literal: in double quotes, '"' and '\' backslashed, control characters (below
// 0x20) as "\u00NN" with lower-case hex; every other byte as it is, so UTF-8 text stays readable.
void appendJsonQuoted(std::string& out, std::string_view text);
std::string jsonQuoted(std::string_view text);

// A value on one line of a tab-separated listing: tab, line feed and carriage return as "\t", "\n", "\r",
// the other control characters (below 0x20, and 0x7F) as "\xNN" with lower-case hex, and a backslash
// doubled, so that the value keeps to its field, cannot drive the terminal it is printed on (an ESC in a
// value stored from a downloaded configuration), and reads back as it is stored; every other byte as it
// is. (`escapeControls` leaves a backslash alone: its "\xNN" is for a person reading a log line, not for a
// value that must read back.)
std::string escapeForListing(std::string_view text);
// The same, appended to `out`: runs of bytes that need no escape are copied whole.
void appendEscapedForListing(std::string& out, std::string_view text);

}  // namespace tavo::platform::text

#pragma GCC visibility pop
