#include "ConfigLint.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "tavo/TAVOManager.h"
#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/json/Json.h"

namespace ringroll::lint {
namespace {

using tavo::platform::JsonObject;
using Kind = JsonObject::Kind;

constexpr std::array<const char*, 3> NETWORKS{"Admob", "TopOn", "Unity"};
constexpr std::array<const char*, 5> TYPES{"Splash", "Banner", "Interstitial", "RewardVideo", "FullVideo"};
constexpr std::array<const char*, 3> PLAY_MODELS{"Priority", "Rotate", "Random"};
constexpr std::array<const char*, 2> BANNER_POSITIONS{"TopCenter", "BottomCenter"};
constexpr std::array<const char*, 3> RULE_SUFFIXES{"_lowerlevel", "_levelinterval", "_levelcoolingtime"};
constexpr const char* RULE_PREFIX = "advertparam";

constexpr std::array<const char*, 2> TOP_KEYS{"vendorList", "placeList"};
constexpr std::array<const char*, 3> VENDOR_KEYS{"name", "appid", "notinit"};
constexpr std::array<const char*, 6> PLACE_KEYS{"name", "type", "playModel", "launchTime", "show", "adList"};
constexpr std::array<const char*, 5> AD_KEYS{"source", "adid", "loadSecond", "showTimes", "bannerPosition"};
constexpr std::array<const char*, 7> GAME_KEYS{
    "appname", "appdesc", "channel", "debug", "uselocal", "base_application_id", "experiment"};
constexpr std::array<const char*, 3> FULL_SCREEN_TYPES{"Interstitial", "RewardVideo", "FullVideo"};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <std::size_t N>
bool isOneOf(std::string_view s, const std::array<const char*, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return e != nullptr && s == e; });
}

// The entry of `list` that `s` equals when letter case is ignored, or null.
template <std::size_t N>
const char* caseSlipOf(std::string_view s, const std::array<const char*, N>& list) {
    for (const char* e : list)
        if (e != nullptr && s != e && lower(s) == lower(e)) return e;
    return nullptr;
}

// Edit distance of two texts, letter case ignored: insertions, deletions, substitutions and swaps of two
// neighbours each count one.
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::string x = lower(a), y = lower(b);
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i)
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

// Whether `s` is close enough to `known` to be a slip of it: one edit for short keys, two for longer ones.
bool nearMiss(std::string_view s, std::string_view known) {
    if (s.size() > known.size() + 2 || known.size() > s.size() + 2) return false;
    return editDistance(s, known) <= (known.size() <= 4 ? 1u : 2u);
}

// The entry of `list` that `s` is a near miss of (the closest), or null.
template <std::size_t N>
const char* nearMissOf(std::string_view s, const std::array<const char*, N>& list) {
    const char* best = nullptr;
    std::size_t bestDistance = 0;
    for (const char* e : list) {
        if (e == nullptr || s == e || !nearMiss(s, e)) continue;
        const std::size_t distance = editDistance(s, e);
        if (best == nullptr || distance < bestDistance) best = e, bestDistance = distance;
    }
    return best;
}

template <std::size_t N>
std::string listText(const std::array<const char*, N>& list) {
    std::string out;
    for (const char* e : list) {
        if (e == nullptr) continue;
        if (!out.empty()) out += ", ";
        out += e;
    }
    return out;
}

const char* kindText(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "a boolean";
        case Kind::Integer:
            return "an integer";
        case Kind::Float:
            return "a floating-point number";
        case Kind::String:
            return "a string";
        case Kind::Array:
            return "an array";
        case Kind::Object:
            return "an object";
    }
    return "a value";
}

// A value as JSON text, cut short when long.
std::string shown(const JsonObject& value) {
    std::string text = value.dump();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Names, keys and texts in a finding are shown as JSON string literals.
std::string quoted(std::string_view s) {
    return tavo::platform::text::jsonQuoted(s);
}

bool isIdentifier(std::string_view key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
    });
}

std::string keyPath(std::string_view parent, std::string_view key) {
    const std::string part = isIdentifier(key) ? std::string(key) : "[" + quoted(key) + "]";
    if (parent.empty() || parent == "$") return isIdentifier(key) ? part : "$" + part;
    return std::string(parent) + (isIdentifier(key) ? "." : "") + part;
}

std::string indexPath(std::string_view parent, std::size_t index) {
    return std::string(parent) + "[" + std::to_string(index) + "]";
}

class Checker {
  public:
    std::vector<Finding> findings;
    std::optional<std::size_t> refusedAt;  // the finding by which the SDK refuses the whole text
    bool readable = false;                 // the text is JSON (an object or not)

    void add(Severity severity, std::string path, std::string message) {
        findings.push_back({std::move(path), std::move(message), severity});
    }
    void error(std::string path, std::string message) {
        add(Severity::Error, std::move(path), std::move(message));
    }
    void warning(std::string path, std::string message) {
        add(Severity::Warning, std::move(path), std::move(message));
    }
    void note(std::string path, std::string message) {
        add(Severity::Note, std::move(path), std::move(message));
    }
    // An error by which the SDK refuses the whole configuration.
    void refuse(std::string path, std::string message) {
        if (!refusedAt) refusedAt = findings.size();
        error(std::move(path), std::move(message));
    }

    // Keys the SDK does not read that are known keys in another letter case, or close to one.
    template <std::size_t N>
    void nearMissKeys(const JsonObject& object, const std::string& path,
                      const std::array<const char*, N>& known) {
        for (const auto& [key, value] : object.entries()) {
            if (isOneOf(key, known)) continue;
            if (const char* meant = caseSlipOf(key, known))
                warning(keyPath(path, key),
                        "not read: keys are case-sensitive; did you mean \"" + std::string(meant) + "\"?");
            else if (const char* close = nearMissOf(key, known))
                warning(keyPath(path, key),
                        "not read: no such key; did you mean \"" + std::string(close) + "\"?");
        }
    }

    // A required or optional string. Answers the text when the value is a string.
    std::optional<std::string> string(const JsonObject& object, const std::string& path, const char* key,
                                      bool required, std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            if (required) error(at, "missing: a string is required; " + std::string(consequence));
            return std::nullopt;
        }
        const JsonObject value = object.get(key);
        if (!value.isString()) {
            add(required ? Severity::Error : Severity::Warning, at,
                "is " + std::string(kindText(value.kind())) + " (" + shown(value) + "), must be a string; " +
                    std::string(consequence));
            return std::nullopt;
        }
        return *value.asString();
    }

    // A required id ("appid", "adid"): a string; a JSON integer is read as its decimal text, which is usable
    // but still a finding. Answers the text when the value is usable.
    std::optional<std::string> id(const JsonObject& object, const std::string& path, const char* key,
                                  std::string_view consequence) {
        const JsonObject value = object.get(key);
        if (value.kind() != Kind::Integer) return string(object, path, key, true, consequence);
        warning(keyPath(path, key), "is an integer (" + shown(value) + "); the SDK reads it as the id " +
                                        quoted(*value.asString()) + ", write it as a string");
        return *value.asString();
    }

    // A required integer of 32 bits. The SDK also reads a decimal string or a number without fraction; such a
    // value is usable but still a finding. Answers the value when it is usable.
    std::optional<int32_t> integer(const JsonObject& object, const std::string& path, const char* key,
                                   std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            error(at, "missing: an integer is required; " + std::string(consequence));
            return std::nullopt;
        }
        const JsonObject value = object.get(key);
        const auto n = value.asInt();
        const bool fits =
            n && *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max();
        if (fits && value.kind() == Kind::Integer) return static_cast<int32_t>(*n);
        if (fits) {
            warning(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) + "): read as " +
                            std::to_string(*n) + ", but an integer is expected; write " + std::to_string(*n));
            return static_cast<int32_t>(*n);
        }
        if (n || value.kind() == Kind::Integer)
            error(at, shown(value) + " does not fit in 32 bits; " + std::string(consequence));
        else
            error(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                          "), must be an integer; " + std::string(consequence));
        return std::nullopt;
    }

    // Answers whether the value is usable (a boolean, or absent when not required).
    bool boolean(const JsonObject& object, const std::string& path, const char* key, bool required,
                 std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            if (required) error(at, "missing: a boolean is required; " + std::string(consequence));
            return !required;
        }
        const JsonObject value = object.get(key);
        if (value.isBoolean()) return true;
        add(required ? Severity::Error : Severity::Warning, at,
            "is " + std::string(kindText(value.kind())) + " (" + shown(value) + "), must be true or false; " +
                std::string(consequence));
        return false;
    }

    // An enumerated text (ad type, play model, banner position) that falls back to a default for any other
    // text. Answers the text when the value is a string.
    template <std::size_t N>
    std::optional<std::string> choice(const JsonObject& object, const std::string& path, const char* key,
                                      const std::array<const char*, N>& allowed, const char* fallbackValue,
                                      const char* fallback) {
        if (!object.contains(key)) return std::nullopt;
        const std::string at = keyPath(path, key);
        const JsonObject value = object.get(key);
        if (!value.isString()) {
            warning(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                            "), must be a string; it gives " + fallback);
            return std::nullopt;
        }
        const std::string text = *value.asString();
        if (isOneOf(text, allowed)) return text;
        const char* meant = caseSlipOf(text, allowed);
        if (meant != nullptr && std::string_view(meant) == fallbackValue) return text;  // gives what it meant
        if (meant == nullptr) meant = nearMissOf(text, allowed);
        if (meant != nullptr && caseSlipOf(text, allowed) != nullptr)
            warning(at, quoted(text) + " gives " + fallback +
                            " by accident: texts are case-sensitive; did you mean \"" + meant + "\"?");
        else if (meant != nullptr)
            warning(at, quoted(text) + " is not one of " + listText(allowed) + "; it gives " + fallback +
                            "; did you mean \"" + meant + "\"?");
        else
            warning(at, quoted(text) + " is not one of " + listText(allowed) + "; it gives " + fallback);
        return text;
    }
};

// What the vendor list registers: network name to whether it has a usable (string) app id.
struct Vendors {
    bool listed = false;  // "vendorList" is an array; without one the SDK refuses the whole configuration
    std::map<std::string, bool> appIdByName;
};

Vendors checkVendors(Checker& c, const JsonObject& root) {
    Vendors vendors;
    if (!root.contains("vendorList")) {
        c.refuse("vendorList",
                 "missing: an array of networks is required; the SDK refuses the configuration");
        return vendors;
    }
    const JsonObject list = root.get("vendorList");
    if (!list.isArray()) {
        c.refuse("vendorList", "is " + std::string(kindText(list.kind())) +
                                   ", must be an array of networks; the SDK refuses the configuration");
        return vendors;
    }
    vendors.listed = true;
    std::map<std::string, std::size_t> firstIndex;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = indexPath("vendorList", i);
        const JsonObject vendor = list.at(i);
        if (!vendor.isObject()) {
            c.error(path, "is " + std::string(kindText(vendor.kind())) +
                              ", must be an object; the entry is skipped");
            continue;
        }
        c.nearMissKeys(vendor, path, VENDOR_KEYS);
        const auto name = c.string(vendor, path, "name", true, "the entry is skipped");
        const std::string namePath = keyPath(path, "name");
        if (name && name->empty()) c.error(namePath, "is empty; the entry is skipped");
        const bool named = name && !name->empty();
        if (named && !isOneOf(*name, NETWORKS)) {
            if (const char* meant = caseSlipOf(*name, NETWORKS))
                c.warning(namePath, quoted(*name) +
                                        " is not a network: names are case-sensitive; did you mean \"" +
                                        meant + "\"?");
            else
                c.warning(namePath, quoted(*name) + " is not one of " + listText(NETWORKS) +
                                        "; it is registered but no network is initialised");
        }
        if (named) {
            if (auto [it, inserted] = firstIndex.emplace(*name, i); !inserted)
                c.warning(namePath, quoted(*name) + " is already listed at " +
                                        indexPath("vendorList", it->second) +
                                        "; both initialise the network and the later app id wins");
        }
        const auto appid = c.id(vendor, path, "appid", "ads of this network get no controller");
        if (named && *name == "TopOn" && appid) {
            const auto bar = appid->find('|');
            if (bar == std::string::npos)
                c.error(keyPath(path, "appid"),
                        quoted(*appid) +
                            " has no '|': TopOn needs \"appid|appkey\"; the network is not "
                            "initialised");
            else if (bar == 0 || bar + 1 == appid->size() || appid->compare(bar + 1, 1, "|") == 0)
                c.warning(keyPath(path, "appid"),
                          quoted(*appid) + " has an empty app id or app key (\"appid|appkey\")");
        }
        c.boolean(vendor, path, "notinit", false, "the network is initialised");
        if (named) vendors.appIdByName[*name] = appid.has_value();
    }
    return vendors;
}

// A place the manager registers (skipped places are not).
struct Place {
    std::string name;
    std::string path;
    std::string effectiveType;  // the type it gets: its "type" when that is one of the five, else "Splash"
    bool skipped = false;       // named, but skipped for a missing or mistyped key
    std::optional<std::size_t> ads;  // its ads ("adList" entries, of every place of its name), when listed
    std::string adPath;              // the path of its (first) "adList"
};

// How long `network` keeps a loaded full-screen ad, in seconds; 0 for a name that is no network.
double adLifetimeSeconds(std::string_view network) {
    if (network == "Admob") return tavo::platform::ADMOB_AD_LIFETIME_SECONDS;
    if (network == "TopOn") return tavo::platform::TOPON_AD_LIFETIME_SECONDS;
    if (network == "Unity") return tavo::platform::UNITY_AD_LIFETIME_SECONDS;
    return 0;
}

std::string durationText(double seconds) {
    const auto s = static_cast<long long>(seconds);
    if (s % 3600 == 0) return std::to_string(s / 3600) + (s == 3600 ? " hour" : " hours");
    if (s % 60 == 0) return std::to_string(s / 60) + " minutes";
    return std::to_string(s) + " seconds";
}

void checkAd(Checker& c, const JsonObject& ad, const std::string& path, const Vendors& vendors,
             const std::string& placeType) {
    c.nearMissKeys(ad, path, AD_KEYS);
    const auto source = c.string(ad, path, "source", true, "the ad gets no controller");
    if (source && vendors.listed) {
        const std::string at = keyPath(path, "source");
        const auto vendor = vendors.appIdByName.find(*source);
        if (vendor == vendors.appIdByName.end()) {
            std::string hint;
            for (const auto& [name, hasId] : vendors.appIdByName)
                if (lower(name) == lower(*source))
                    hint = " (it lists " + quoted(name) + "; names are case-sensitive)";
            c.error(at, quoted(*source) + " is not in vendorList" + hint + "; the ad gets no controller");
        } else if (!vendor->second) {
            c.error(at, quoted(*source) + " has no appid in vendorList; the ad gets no controller");
        } else if (!isOneOf(*source, NETWORKS)) {
            c.error(at, quoted(*source) + " is not a network with ad controllers (" + listText(NETWORKS) +
                            "); the ad gets no controller");
        }
    }
    if (!ad.contains("adid"))
        c.error(keyPath(path, "adid"), "missing: a string is required; the ad unit has no id");
    else
        c.id(ad, path, "adid", "the ad unit has no id");
    const bool fullScreen = isOneOf(placeType, FULL_SCREEN_TYPES);
    if (const auto seconds = c.integer(ad, path, "loadSecond", "the ad is skipped")) {
        const std::string at = keyPath(path, "loadSecond");
        const double lifetime = source ? adLifetimeSeconds(*source) : 0;
        const auto limit = static_cast<long long>(lifetime);
        const std::string keeps = lifetime > 0 ? *source + " keeps a loaded ad " + durationText(lifetime) +
                                                     " (" + std::to_string(limit) + " s)"
                                               : "";
        if (fullScreen && lifetime > 0 && *seconds < 0)
            c.warning(at, std::to_string(*seconds) +
                              " is negative: it counts as 0, and the SDK keeps a loaded ad usable forever, "
                              "but " +
                              keeps + ": a show after that fails; write at most " + std::to_string(limit));
        else if (fullScreen && lifetime > 0 && *seconds == 0)
            c.note(at, "0: the SDK keeps a loaded ad usable without limit, but " + keeps +
                           ": a show after that fails and the ad is loaded again; at most " +
                           std::to_string(limit) + " reloads it in time");
        else if (fullScreen && lifetime > 0 && *seconds > lifetime)
            c.warning(at, std::to_string(*seconds) + " s is longer than " + keeps +
                              ": the SDK would show an ad the network has dropped, and the show fails; write "
                              "at most " +
                              std::to_string(limit));
        else if (*seconds < 0)
            c.warning(at, std::to_string(*seconds) + " is negative: it counts as 0 (no cache lifetime)");
    }
    if (const auto times = c.integer(ad, path, "showTimes", "the ad is skipped"); times && *times < 0)
        c.warning(
            keyPath(path, "showTimes"),
            std::to_string(*times) + " is negative: it counts as 0 (no reload after a number of shows)");
    const bool topOnBanner = source == "TopOn" && placeType == "Banner";
    if (topOnBanner && !ad.contains("bannerPosition")) {
        c.note(keyPath(path, "bannerPosition"),
               "missing on a TopOn banner: \"TopCenter\" or \"BottomCenter\" is expected; the banner goes to "
               "the bottom");
    } else if (topOnBanner) {
        c.choice(ad, path, "bannerPosition", BANNER_POSITIONS, "BottomCenter", "the bottom position");
    } else if (ad.contains("bannerPosition") && !ad.get("bannerPosition").isString()) {
        c.warning(keyPath(path, "bannerPosition"),
                  "is " + std::string(kindText(ad.get("bannerPosition").kind())) + ", must be a string");
    }
}

std::vector<Place> checkPlaces(Checker& c, const JsonObject& root, const Vendors& vendors) {
    std::vector<Place> places;
    if (!root.contains("placeList")) {
        c.refuse("placeList", "missing: an array of places is required; the SDK refuses the configuration");
        return places;
    }
    const JsonObject list = root.get("placeList");
    if (!list.isArray()) {
        c.refuse("placeList", "is " + std::string(kindText(list.kind())) +
                                  ", must be an array of places; the SDK refuses the configuration");
        return places;
    }
    std::map<std::string, std::size_t> firstIndex;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = indexPath("placeList", i);
        const JsonObject place = list.at(i);
        if (!place.isObject()) {
            c.error(path, "is " + std::string(kindText(place.kind())) +
                              ", must be an object; the place is skipped");
            continue;
        }
        c.nearMissKeys(place, path, PLACE_KEYS);
        const auto name = c.string(place, path, "name", true, "the place is skipped");
        const std::string namePath = keyPath(path, "name");
        if (name && name->empty()) c.error(namePath, "is empty; the place is skipped");
        const auto first = name && !name->empty() ? firstIndex.find(*name) : firstIndex.end();
        if (first != firstIndex.end())
            c.warning(namePath, quoted(*name) + " is already the name of " + places[first->second].path +
                                    "; this place's ads join that placement and its other keys are ignored");
        const auto type = c.choice(place, path, "type", TYPES, "Splash", "Splash");
        c.choice(place, path, "playModel", PLAY_MODELS, "Priority", "Priority");
        const auto launch = c.integer(place, path, "launchTime", "the place is skipped");
        if (launch && *launch < 0)
            c.warning(keyPath(path, "launchTime"),
                      std::to_string(*launch) + " is negative: it counts as 0 (no launch gate)");
        const bool showOk = c.boolean(place, path, "show", true, "the place is skipped");
        const bool registered = name && !name->empty() && launch && showOk;
        std::string effectiveType = type && isOneOf(*type, TYPES) ? *type : "Splash";
        if (first != firstIndex.end()) effectiveType = places[first->second].effectiveType;
        Place* self = nullptr;
        if (registered && first == firstIndex.end()) {
            firstIndex.emplace(*name, places.size());
            places.push_back({*name, path, effectiveType, false, std::nullopt, ""});
            self = &places.back();
        } else if (first != firstIndex.end()) {
            self = &places[first->second];
        } else if (name && !name->empty() && !registered) {
            places.push_back({*name, path, effectiveType, true, std::nullopt, ""});
        }

        const std::string adPath = keyPath(path, "adList");
        if (!place.contains("adList")) {
            c.warning(adPath,
                      "missing: the placement has no ads and start-up logs an error; write [] for none");
            continue;
        }
        const JsonObject ads = place.get("adList");
        if (!ads.isArray()) {
            c.error(adPath, "is " + std::string(kindText(ads.kind())) +
                                ", must be an array of ads; the placement gets no controllers");
            continue;
        }
        if (self != nullptr) {
            if (self->adPath.empty()) self->adPath = adPath;
            self->ads = self->ads.value_or(0) + ads.size();
        }
        if (effectiveType == "Splash" && ads.size() > 0) {
            c.error(adPath, std::to_string(ads.size()) + (ads.size() == 1 ? " ad" : " ads") +
                                " on a splash placement: they get no controller");
        }
        for (std::size_t k = 0; k < ads.size(); ++k) {
            const std::string one = indexPath(adPath, k);
            const JsonObject ad = ads.at(k);
            if (!ad.isObject()) {
                c.error(one,
                        "is " + std::string(kindText(ad.kind())) + ", must be an object; the ad is skipped");
                continue;
            }
            checkAd(c, ad, one, vendors, effectiveType);
        }
    }
    return places;
}

std::vector<Place>::const_iterator findPlace(const std::vector<Place>& places, const std::string& name,
                                             bool skippedToo) {
    return std::find_if(places.begin(), places.end(),
                        [&](const Place& p) { return p.name == name && (skippedToo || !p.skipped); });
}

// Why the game's placement `name` is not registered, or "" when it is.
std::string whyMissing(const std::vector<Place>& places, const std::string& name) {
    if (findPlace(places, name, false) != places.end()) return {};
    const auto skipped = findPlace(places, name, true);
    const std::string where = skipped == places.end()
                                  ? "no place named " + quoted(name)
                                  : quoted(name) + " is only at " + skipped->path + ", which is skipped";
    return where + " (the game requires it); the game's calls for it find nothing";
}

void checkRequiredPlacements(Checker& c, const std::vector<Place>& places, const Requirements& requirements) {
    auto emptyAds = [&](const Place& place, const char* role) {
        if (place.ads && *place.ads == 0)
            c.warning(place.adPath,
                      "is empty, and " + quoted(place.name) + " is " + role + ": it never shows anything");
    };
    for (const auto& wanted : requirements.placements) {
        if (const std::string why = whyMissing(places, wanted.name); !why.empty()) {
            c.error("placeList", why);
            continue;
        }
        const auto it = findPlace(places, wanted.name, false);
        if (!wanted.type.empty() && it->effectiveType != wanted.type)
            c.warning(keyPath(it->path, "type"), quoted(wanted.name) + " is required as " + wanted.type +
                                                     ", here it is " + it->effectiveType);
        if (wanted.name != requirements.levelEnd) emptyAds(*it, "a placement the game requires");
    }
    if (requirements.levelEnd.empty()) return;
    const auto levelEnd = findPlace(places, requirements.levelEnd, false);
    if (levelEnd == places.end()) return;
    if (levelEnd->effectiveType != "Interstitial" && levelEnd->effectiveType != "FullVideo")
        c.warning(keyPath(levelEnd->path, "type"),
                  quoted(requirements.levelEnd) +
                      " is the level-end placement (Interstitial, FullVideo), here it is " +
                      levelEnd->effectiveType);
    emptyAds(*levelEnd, "the level-end placement");
}

// The placement an ad-rule key names, or nothing when the key is not of the form
// "advertparam_" + placement + one of the rule suffixes.
std::optional<std::string> rulePlacement(std::string_view key) {
    const std::string_view head = "advertparam_";
    if (key.substr(0, head.size()) != head) return std::nullopt;
    for (const char* suffix : RULE_SUFFIXES) {
        const std::string_view s = suffix;
        if (key.size() > head.size() + s.size() && key.substr(key.size() - s.size()) == s)
            return std::string(key.substr(head.size(), key.size() - head.size() - s.size()));
    }
    return std::nullopt;
}

// The rule key meant by an "advertparam_" key whose suffix (after its last "_") is close to a rule's, or "".
std::string ruleMeant(std::string_view key) {
    const auto bar = key.rfind('_');
    if (bar == std::string_view::npos || bar + 1 >= key.size()) return {};
    const std::string_view tail = key.substr(bar + 1);
    for (const char* suffix : RULE_SUFFIXES) {
        const std::string_view name = std::string_view(suffix).substr(1);
        if (nearMiss(tail, name)) return std::string(key.substr(0, bar + 1)) + std::string(name);
    }
    return {};
}

std::optional<JsonObject> parseRoot(Checker& c, std::string_view text) {
    std::string why;
    const auto parsed = tavo::platform::parseJson(text, &why);
    if (!parsed) {
        c.refuse("$", "cannot be read as JSON: " + why);
        return std::nullopt;
    }
    c.readable = true;
    if (!parsed->isObject()) {
        c.refuse("$",
                 "is " + std::string(kindText(parsed->kind())) + ", the configuration must be a JSON object");
        return std::nullopt;
    }
    return *parsed;
}

// Where the keys and values of a JSON text stand, by the paths the checks name them with, and the keys
// written twice in one object. The text has been read by the JSON reader already, so it is valid JSON; a
// scan that meets anything else stops where it is.
class Locator {
  public:
    explicit Locator(std::string_view text) : m_text(text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') m_lineStarts.push_back(i + 1);
    }

    // Scans the whole text; keys written twice become warnings in `out`.
    void scan(std::vector<Finding>& out) {
        m_duplicates = &out;
        m_at = 0;
        space();
        value("$", 0);
    }

    // 1-based line and column (in characters) of a byte offset.
    std::pair<int, int> position(std::size_t offset) const {
        offset = std::min(offset, m_text.size());
        const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
        const std::size_t start = *(it - 1);
        int column = 1;
        for (std::size_t i = start; i < offset; ++i)
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80) ++column;
        return {static_cast<int>(it - m_lineStarts.begin()), column};
    }

    // The offset of what `path` names: the key of an entry, the value of an array element; for a path that
    // is not in the text (a missing key), the object it would be in.
    std::optional<std::size_t> offsetOf(std::string path) const {
        while (true) {
            if (const auto it = m_offsets.find(path); it != m_offsets.end()) return it->second;
            if (path == "$" || path.empty()) return std::nullopt;
            path = parentOf(path);
        }
    }

  private:
    static std::string parentOf(const std::string& path) {
        // The last part is ".key", "[index]" or ["key"]; a top-level key has the parent "$".
        if (!path.empty() && path.back() == ']') {
            const bool quotedKey = path.size() >= 2 && path[path.size() - 2] == '"';
            const std::size_t open = quotedKey ? path.rfind("[\"") : path.rfind('[');
            const std::string parent = open == std::string::npos ? "" : path.substr(0, open);
            return parent.empty() || parent == "$" ? "$" : parent;
        }
        const auto dot = path.rfind('.');
        return dot == std::string::npos ? "$" : path.substr(0, dot);
    }

    void space() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    static void appendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    uint32_t hex4() {
        uint32_t v = 0;
        for (int k = 0; k < 4 && m_at < m_text.size(); ++k, ++m_at) {
            const char h = m_text[m_at];
            v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(h)) != 0
                                                   ? h - '0'
                                                   : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
        }
        return v;
    }

    // A string at the scan position, decoded; the position moves past it.
    std::optional<std::string> string() {
        if (m_at >= m_text.size() || m_text[m_at] != '"') return std::nullopt;
        ++m_at;
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            const char ch = m_text[m_at++];
            if (ch != '\\' || m_at >= m_text.size()) {
                out.push_back(ch);
                continue;
            }
            const char e = m_text[m_at++];
            switch (e) {
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    uint32_t c = hex4();
                    if (c >= 0xD800 && c < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                        m_at += 2;
                        const uint32_t low = hex4();
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, c);
                    break;
                }
                default:
                    out.push_back(e);
            }
        }
        if (m_at >= m_text.size()) return std::nullopt;
        ++m_at;
        return out;
    }

    // A value at the scan position; `record`: its path names the value itself (an element, the root), not
    // its key.
    bool value(const std::string& path, int depth, bool record = true) {
        if (m_at >= m_text.size() || depth > 256) return false;
        if (record) m_offsets[path] = m_at;
        const char ch = m_text[m_at];
        if (ch == '{') return object(path, depth);
        if (ch == '[') return array(path, depth);
        if (ch == '"') return string().has_value();
        while (m_at < m_text.size() && std::strchr(",]} \t\r\n", m_text[m_at]) == nullptr) ++m_at;
        return true;
    }

    bool object(const std::string& path, int depth) {
        ++m_at;
        space();
        std::map<std::string, std::vector<std::size_t>> seen;
        std::vector<std::string> order;
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
        } else {
            while (true) {
                const std::size_t keyAt = m_at;
                const auto key = string();
                if (!key) return false;
                auto& offsets = seen[*key];
                if (offsets.empty()) order.push_back(*key);
                offsets.push_back(keyAt);
                const std::string at = keyPath(path, *key);
                space();
                if (m_at >= m_text.size() || m_text[m_at] != ':') return false;
                ++m_at;
                space();
                // The last one is what the reader keeps, so its place is the one paths name.
                m_offsets[at] = keyAt;
                if (!value(at, depth + 1, false)) return false;
                space();
                if (m_at < m_text.size() && m_text[m_at] == ',') {
                    ++m_at;
                    space();
                    continue;
                }
                if (m_at < m_text.size() && m_text[m_at] == '}') {
                    ++m_at;
                    break;
                }
                return false;
            }
        }
        for (const auto& key : order) {
            const auto& offsets = seen[key];
            if (offsets.size() < 2) continue;
            const int last = position(offsets.back()).first;
            for (std::size_t k = 1; k < offsets.size(); ++k) {
                const auto [line, column] = position(offsets[k]);
                std::string others;
                for (std::size_t o = 0; o < offsets.size(); ++o)
                    if (o != k)
                        others += (others.empty() ? "" : ", ") + std::to_string(position(offsets[o]).first);
                Finding f{keyPath(path, key),
                          "duplicate key, also at line " + others + "; only the last one (line " +
                              std::to_string(last) + ") is read",
                          Severity::Warning, line, column};
                m_duplicates->push_back(std::move(f));
            }
        }
        return true;
    }

    bool array(const std::string& path, int depth) {
        ++m_at;
        space();
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (std::size_t index = 0;; ++index) {
            if (!value(indexPath(path, index), depth + 1)) return false;
            space();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                space();
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    std::string_view m_text;
    std::vector<std::size_t> m_lineStarts{0};
    std::map<std::string, std::size_t> m_offsets;
    std::vector<Finding>* m_duplicates = nullptr;
    std::size_t m_at = 0;
};

}  // namespace

namespace {

// Gives every finding without a place the line and column of its path (or of the parse error's byte), and
// adds the keys written twice; findings stay in document order of their checks, duplicates first.
void locate(Checker& c, std::string_view text, bool parsed) {
    Locator locator(text);
    std::vector<Finding> duplicates;
    if (parsed) locator.scan(duplicates);
    for (Finding& f : c.findings) {
        if (f.line > 0) continue;
        std::optional<std::size_t> offset;
        if (!parsed) {
            // The reader's reason names the byte at which it stopped ("... at byte 12", "(byte 12)").
            const auto at = f.message.rfind("byte ");
            if (at != std::string::npos) {
                std::size_t byte = 0;
                std::size_t i = at + 5;
                while (i < f.message.size() && std::isdigit(static_cast<unsigned char>(f.message[i])) != 0)
                    byte = byte * 10 + static_cast<std::size_t>(f.message[i++] - '0');
                if (i > at + 5 && byte > 0) offset = byte - 1;
            }
        } else {
            offset = locator.offsetOf(f.path);
        }
        if (!offset) continue;
        std::tie(f.line, f.column) = locator.position(*offset);
    }
    if (duplicates.empty()) return;
    if (c.refusedAt) *c.refusedAt += duplicates.size();
    c.findings.insert(c.findings.begin(), duplicates.begin(), duplicates.end());
}

Checker runAdChecks(std::string_view text, const Requirements& requirements,
                    std::vector<Place>* placesOut = nullptr) {
    Checker c;
    const auto root = parseRoot(c, text);
    if (root) {
        c.nearMissKeys(*root, "$", TOP_KEYS);
        const Vendors vendors = checkVendors(c, *root);
        std::vector<Place> places = checkPlaces(c, *root, vendors);
        if (root->get("placeList").isArray()) checkRequiredPlacements(c, places, requirements);
        if (placesOut != nullptr) *placesOut = std::move(places);
    }
    locate(c, text, c.readable);
    return c;
}

Checker runGameChecks(std::string_view text, const std::set<std::string>* placements) {
    Checker c;
    const auto root = parseRoot(c, text);
    if (!root) {
        locate(c, text, c.readable);
        return c;
    }
    for (const auto& [key, value] : root->entries()) {
        const std::string at = keyPath("$", key);
        if (key == "debug" || key == "uselocal") {
            if (!value.isBoolean() && !value.isNull())
                c.warning(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                                  "), must be true or false; start-up keeps the flag as it was");
            continue;
        }
        // "experiment": the variant's tag that the configuration server puts in (Experiments.h).
        if (key == "appname" || key == "appdesc" || key == "channel" || key == "base_application_id" ||
            key == "experiment") {
            if (!value.isString() && !value.isNull())
                c.warning(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                                  "), must be a string");
            continue;
        }
        if (key.rfind(RULE_PREFIX, 0) != 0) {
            if (lower(key).rfind(RULE_PREFIX, 0) == 0) {
                c.warning(at, "not read by the ad rules: the prefix \"advertparam\" is case-sensitive");
            } else if (const char* meant = caseSlipOf(key, GAME_KEYS)) {
                c.warning(at,
                          "not read: keys are case-sensitive; did you mean \"" + std::string(meant) + "\"?");
            } else if (const char* close = nearMissOf(key, GAME_KEYS)) {
                c.warning(at, "not read: no such key; did you mean \"" + std::string(close) + "\"?");
            }
            continue;
        }
        const auto placement = rulePlacement(key);
        if (!placement) {
            const std::string meant = ruleMeant(key);
            c.warning(at,
                      "not an ad rule: the keys are \"advertparam_\" + placement + \"_lowerlevel\", "
                      "\"_levelinterval\" or \"_levelcoolingtime\"; nothing reads it" +
                          (meant.empty() ? std::string() : "; did you mean " + quoted(meant) + "?"));
            continue;
        }
        const auto ruleValue = tavo::TAVOManager::parseAdvertInt(value.asString());
        const std::string_view rule = std::string_view(key).substr(key.rfind('_') + 1);
        if (!ruleValue)
            c.warning(at, shown(value) + " is not a decimal integer; the rule counts it as absent (0)");
        else if (*ruleValue == std::numeric_limits<int32_t>::max() ||
                 *ruleValue == std::numeric_limits<int32_t>::min())
            c.warning(at, shown(value) + " is beyond 32 bits (or at their edge); the rule reads it as " +
                              std::to_string(*ruleValue));
        else if (*ruleValue < 0 && rule == "levelinterval")
            c.warning(at, shown(value) +
                              " is negative: every qualifying level end is due and the stored countdown "
                              "stays at " +
                              std::to_string(*ruleValue) + "; 0 or 1 means every one, N every N-th");
        else if (*ruleValue < 0 && rule == "lowerlevel")
            c.warning(at, shown(value) + " is negative: it counts as 0 (every level qualifies)");
        else if (*ruleValue < 0)
            c.warning(at, shown(value) + " is negative: it counts as 0 (no cooling time)");
        if (placements != nullptr && placements->count(*placement) == 0)
            c.warning(at, "the ad configuration has no place named " + quoted(*placement) +
                              "; the rule governs nothing");
    }
    locate(c, text, c.readable);
    return c;
}

}  // namespace

const char* severityText(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    return "warning";
}

std::optional<RequiredPlacement> parseRequiredPlacement(std::string_view text, std::string& error) {
    const auto colon = text.find(':');
    RequiredPlacement r{std::string(text.substr(0, colon)), ""};
    if (colon != std::string_view::npos) r.type = std::string(text.substr(colon + 1));
    if (r.name.empty()) {
        error = "a required placement needs a name: " + std::string(text);
        return std::nullopt;
    }
    if (colon != std::string_view::npos && !isOneOf(r.type, TYPES)) {
        error = "unknown type " + quoted(r.type) + " of the required placement " + quoted(r.name) + " (" +
                listText(TYPES) + ")";
        return std::nullopt;
    }
    return r;
}

std::vector<Finding> checkAdConfig(std::string_view text, const Requirements& requirements) {
    return runAdChecks(text, requirements).findings;
}

std::set<std::string> placementNames(std::string_view adConfigText) {
    std::set<std::string> names;
    const auto parsed = tavo::platform::parseJsonObject(adConfigText);
    if (!parsed) return names;
    for (const auto& place : parsed->get("placeList").elements())
        if (const JsonObject name = place.get("name"); name.isString() && !name.asString()->empty())
            names.insert(*name.asString());
    return names;
}

std::vector<Finding> checkGameConfig(std::string_view text, const std::set<std::string>* placements) {
    return runGameChecks(text, placements).findings;
}

std::optional<Finding> refusal(std::string_view text, ConfigKind kind) {
    const Checker c = kind == ConfigKind::Ad ? runAdChecks(text, {{}, ""}) : runGameChecks(text, nullptr);
    if (!c.refusedAt) return std::nullopt;
    return c.findings[*c.refusedAt];
}

std::optional<Finding> missingPlacement(std::string_view adConfigText, const std::string& name) {
    std::vector<Place> places;
    const Checker c = runAdChecks(adConfigText, {{}, ""}, &places);
    if (c.refusedAt) return std::nullopt;
    const std::string why = whyMissing(places, name);
    if (why.empty()) return std::nullopt;
    // The same finding as the check with `name` required gives.
    for (const Finding& f : runAdChecks(adConfigText, {{{name, ""}}, ""}).findings)
        if (f.path == "placeList" && f.message == why) return f;
    return Finding{"placeList", why, Severity::Error};
}

std::string formatFinding(std::string_view file, const Finding& finding) {
    std::string out(file);
    if (finding.line > 0) out += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    return out + ": " + severityText(finding.severity) + ": " + finding.path + ": " + finding.message;
}

}  // namespace ringroll::lint
