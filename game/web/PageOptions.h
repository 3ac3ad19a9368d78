#pragma once
// The browser page's options, from its address's query string; they mirror the desktop player's flags:
//
//   ?autoplay=1        the bot plays (1, true or yes; 0, false or no: it does not)
//   ?fixed-dt=S        each frame advances game time by S seconds (0.000001 to 1, as --fixed-dt)
//   ?frames=N          the program ends after N frames (0: never)
//   ?ad-fill=RATE      the simulated ad networks fill this share of requests (0 to 1)
//   ?lang=en|zh        the language, instead of the browser's (navigator.language)
//
// Fields are separated by "&", keys and values percent-decoded ("+" is a space). An unknown key or a value
// that does not read is passed over with a warning (in `warnings`, its control characters written as
// "\xNN" so that a query cannot forge a console line), keeping the default; the last of a
// repeated key wins. The language: "lang" when it reads, else the browser's language tag: "zh" or "zh-..."
// is Chinese, anything else English.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/Device.h"

namespace ringroll::web {

// The bounds of ?fixed-dt, the same as the desktop player's --fixed-dt.
inline constexpr double kMinFixedDt = 1e-6;
inline constexpr double kMaxFixedDt = 1.0;

struct PageOptions {
    bool autoplay = false;
    std::optional<double> fixedDt;
    std::uint64_t frames = 0;
    std::optional<double> adFill;
    tavo::platform::SystemLanguage language = tavo::platform::SystemLanguage::English;
    std::vector<std::string> warnings;
};

PageOptions parsePageOptions(std::string_view query, std::string_view browserLanguage);

}  // namespace ringroll::web
