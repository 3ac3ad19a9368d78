#include "ConfigLint.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "tavo/TAVOManager.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/json/Json.h"

namespace ringroll::lint {
namespace {

using platform::JsonObject;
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
constexpr std::array<const char*, 5> GAME_KEYS{"appname", "appdesc", "channel", "debug", "uselocal"};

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
    return platform::text::jsonQuoted(s);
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

    void add(std::string path, std::string message) {
        findings.push_back({std::move(path), std::move(message)});
    }

    // Known keys written in another letter case are not read by the SDK.
    template <std::size_t N>
    void caseSlipKeys(const JsonObject& object, const std::string& path,
                      const std::array<const char*, N>& known) {
        for (const auto& [key, value] : object.entries())
            if (const char* meant = caseSlipOf(key, known))
                add(keyPath(path, key),
                    "not read: keys are case-sensitive; did you mean \"" + std::string(meant) + "\"?");
    }

    // A required or optional string. Answers the text when the value is a string.
    std::optional<std::string> string(const JsonObject& object, const std::string& path, const char* key,
                                      bool required, std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            if (required) add(at, "missing: a string is required; " + std::string(consequence));
            return std::nullopt;
        }
        const JsonObject value = object.get(key);
        if (!value.isString()) {
            add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                        "), must be a string; " + std::string(consequence));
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
        add(keyPath(path, key), "is an integer (" + shown(value) + "); the SDK reads it as the id " +
                                    quoted(*value.asString()) + ", write it as a string");
        return *value.asString();
    }

    // A required integer of 32 bits. The SDK also reads a decimal string or a number without fraction; such a
    // value is usable but still a finding. Answers whether the value is usable.
    bool integer(const JsonObject& object, const std::string& path, const char* key,
                 std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            add(at, "missing: an integer is required; " + std::string(consequence));
            return false;
        }
        const JsonObject value = object.get(key);
        const auto n = value.asInt();
        const bool fits =
            n && *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max();
        if (fits && value.kind() == Kind::Integer) return true;
        if (fits) {
            add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) + "): read as " +
                        std::to_string(*n) + ", but an integer is expected; write " + std::to_string(*n));
            return true;
        }
        if (n || value.kind() == Kind::Integer)
            add(at, shown(value) + " does not fit in 32 bits; " + std::string(consequence));
        else
            add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                        "), must be an integer; " + std::string(consequence));
        return false;
    }

    // Answers whether the value is usable (a boolean, or absent when not required).
    bool boolean(const JsonObject& object, const std::string& path, const char* key, bool required,
                 std::string_view consequence) {
        const std::string at = keyPath(path, key);
        if (!object.contains(key)) {
            if (required) add(at, "missing: a boolean is required; " + std::string(consequence));
            return !required;
        }
        const JsonObject value = object.get(key);
        if (value.isBoolean()) return true;
        add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                    "), must be true or false; " + std::string(consequence));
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
            add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                        "), must be a string; it gives " + fallback);
            return std::nullopt;
        }
        const std::string text = *value.asString();
        if (isOneOf(text, allowed)) return text;
        const char* meant = caseSlipOf(text, allowed);
        if (meant != nullptr && std::string_view(meant) == fallbackValue) return text;  // gives what it meant
        if (meant != nullptr)
            add(at, quoted(text) + " gives " + fallback +
                        " by accident: texts are case-sensitive; did you mean \"" + meant + "\"?");
        else
            add(at, quoted(text) + " is not one of " + listText(allowed) + "; it gives " + fallback);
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
        c.add("vendorList", "missing: an array of networks is required; the SDK refuses the configuration");
        return vendors;
    }
    const JsonObject list = root.get("vendorList");
    if (!list.isArray()) {
        c.add("vendorList", "is " + std::string(kindText(list.kind())) + ", must be an array of networks");
        return vendors;
    }
    vendors.listed = true;
    std::map<std::string, std::size_t> firstIndex;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = indexPath("vendorList", i);
        const JsonObject vendor = list.at(i);
        if (!vendor.isObject()) {
            c.add(path,
                  "is " + std::string(kindText(vendor.kind())) + ", must be an object; the entry is skipped");
            continue;
        }
        c.caseSlipKeys(vendor, path, VENDOR_KEYS);
        const auto name = c.string(vendor, path, "name", true, "the entry is skipped");
        const std::string namePath = keyPath(path, "name");
        if (name && name->empty()) c.add(namePath, "is empty; the entry is skipped");
        const bool named = name && !name->empty();
        if (named && !isOneOf(*name, NETWORKS)) {
            if (const char* meant = caseSlipOf(*name, NETWORKS))
                c.add(namePath, quoted(*name) +
                                    " is not a network: names are case-sensitive; did you mean \"" + meant +
                                    "\"?");
            else
                c.add(namePath, quoted(*name) + " is not one of " + listText(NETWORKS) +
                                    "; it is registered but no network is initialised");
        }
        if (named) {
            if (auto [it, inserted] = firstIndex.emplace(*name, i); !inserted)
                c.add(namePath, quoted(*name) + " is already listed at " +
                                    indexPath("vendorList", it->second) +
                                    "; both initialise the network and the later app id wins");
        }
        const auto appid = c.id(vendor, path, "appid", "ads of this network get no controller");
        if (named && *name == "TopOn" && appid) {
            const auto bar = appid->find('|');
            if (bar == std::string::npos)
                c.add(keyPath(path, "appid"),
                      quoted(*appid) +
                          " has no '|': TopOn needs \"appid|appkey\"; the network is not "
                          "initialised");
            else if (bar == 0 || bar + 1 == appid->size() || appid->compare(bar + 1, 1, "|") == 0)
                c.add(keyPath(path, "appid"),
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
};

void checkAd(Checker& c, const JsonObject& ad, const std::string& path, const Vendors& vendors,
             const std::string& placeType) {
    c.caseSlipKeys(ad, path, AD_KEYS);
    const auto source = c.string(ad, path, "source", true, "the ad gets no controller");
    if (source && vendors.listed) {
        const std::string at = keyPath(path, "source");
        const auto vendor = vendors.appIdByName.find(*source);
        if (vendor == vendors.appIdByName.end()) {
            std::string hint;
            for (const auto& [name, hasId] : vendors.appIdByName)
                if (lower(name) == lower(*source))
                    hint = " (it lists " + quoted(name) + "; names are case-sensitive)";
            c.add(at, quoted(*source) + " is not in vendorList" + hint + "; the ad gets no controller");
        } else if (!vendor->second) {
            c.add(at, quoted(*source) + " has no appid in vendorList; the ad gets no controller");
        } else if (!isOneOf(*source, NETWORKS)) {
            c.add(at, quoted(*source) + " is not a network with ad controllers (" + listText(NETWORKS) +
                          "); the ad gets no controller");
        }
    }
    c.id(ad, path, "adid", "the ad unit has no id");
    c.integer(ad, path, "loadSecond", "the ad is skipped");
    c.integer(ad, path, "showTimes", "the ad is skipped");
    const bool topOnBanner = source == "TopOn" && placeType == "Banner";
    if (topOnBanner && !ad.contains("bannerPosition")) {
        c.add(keyPath(path, "bannerPosition"),
              "missing on a TopOn banner: \"TopCenter\" or \"BottomCenter\" is expected; the banner goes to "
              "the "
              "bottom");
    } else if (topOnBanner) {
        c.choice(ad, path, "bannerPosition", BANNER_POSITIONS, "BottomCenter", "the bottom position");
    } else if (ad.contains("bannerPosition") && !ad.get("bannerPosition").isString()) {
        c.add(keyPath(path, "bannerPosition"),
              "is " + std::string(kindText(ad.get("bannerPosition").kind())) + ", must be a string");
    }
}

std::vector<Place> checkPlaces(Checker& c, const JsonObject& root, const Vendors& vendors) {
    std::vector<Place> places;
    if (!root.contains("placeList")) {
        c.add("placeList", "missing: an array of places is required; the SDK refuses the configuration");
        return places;
    }
    const JsonObject list = root.get("placeList");
    if (!list.isArray()) {
        c.add("placeList", "is " + std::string(kindText(list.kind())) + ", must be an array of places");
        return places;
    }
    std::map<std::string, std::size_t> firstIndex;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = indexPath("placeList", i);
        const JsonObject place = list.at(i);
        if (!place.isObject()) {
            c.add(path,
                  "is " + std::string(kindText(place.kind())) + ", must be an object; the place is skipped");
            continue;
        }
        c.caseSlipKeys(place, path, PLACE_KEYS);
        const auto name = c.string(place, path, "name", true, "the place is skipped");
        const std::string namePath = keyPath(path, "name");
        if (name && name->empty()) c.add(namePath, "is empty; the place is skipped");
        const auto first = name && !name->empty() ? firstIndex.find(*name) : firstIndex.end();
        if (first != firstIndex.end())
            c.add(namePath, quoted(*name) + " is already the name of " + places[first->second].path +
                                "; this place's ads join that placement and its other keys are ignored");
        const auto type = c.choice(place, path, "type", TYPES, "Splash", "Splash");
        c.choice(place, path, "playModel", PLAY_MODELS, "Priority", "Priority");
        const bool launchOk = c.integer(place, path, "launchTime", "the place is skipped");
        const bool showOk = c.boolean(place, path, "show", true, "the place is skipped");
        const bool registered = name && !name->empty() && launchOk && showOk;
        std::string effectiveType = type && isOneOf(*type, TYPES) ? *type : "Splash";
        if (first != firstIndex.end()) effectiveType = places[first->second].effectiveType;
        if (registered && first == firstIndex.end()) {
            firstIndex.emplace(*name, places.size());
            places.push_back({*name, path, effectiveType, false});
        } else if (name && !name->empty() && !registered) {
            places.push_back({*name, path, effectiveType, true});
        }

        const std::string adPath = keyPath(path, "adList");
        if (!place.contains("adList")) {
            c.add(adPath, "missing: the placement has no ads and start-up logs an error; write [] for none");
            continue;
        }
        const JsonObject ads = place.get("adList");
        if (!ads.isArray()) {
            c.add(adPath, "is " + std::string(kindText(ads.kind())) +
                              ", must be an array of ads; the placement gets no controllers");
            continue;
        }
        if (effectiveType == "Splash" && ads.size() > 0) {
            c.add(adPath, std::to_string(ads.size()) + (ads.size() == 1 ? " ad" : " ads") +
                              " on a splash placement: they get no controller");
        }
        for (std::size_t k = 0; k < ads.size(); ++k) {
            const std::string one = indexPath(adPath, k);
            const JsonObject ad = ads.at(k);
            if (!ad.isObject()) {
                c.add(one,
                      "is " + std::string(kindText(ad.kind())) + ", must be an object; the ad is skipped");
                continue;
            }
            checkAd(c, ad, one, vendors, effectiveType);
        }
    }
    return places;
}

void checkRequiredPlacements(Checker& c, const std::vector<Place>& places, const Requirements& requirements) {
    auto find = [&](const std::string& name, bool skippedToo) {
        return std::find_if(places.begin(), places.end(),
                            [&](const Place& p) { return p.name == name && (skippedToo || !p.skipped); });
    };
    for (const auto& wanted : requirements.placements) {
        const auto it = find(wanted.name, false);
        if (it == places.end()) {
            const auto skipped = find(wanted.name, true);
            const std::string where = skipped == places.end() ? "no place named " + quoted(wanted.name)
                                                              : quoted(wanted.name) + " is only at " +
                                                                    skipped->path + ", which is skipped";
            c.add("placeList", where + " (the game requires it); the game's calls for it find nothing");
            continue;
        }
        if (!wanted.type.empty() && it->effectiveType != wanted.type)
            c.add(keyPath(it->path, "type"), quoted(wanted.name) + " is required as " + wanted.type +
                                                 ", here it is " + it->effectiveType);
    }
    if (requirements.levelEnd.empty()) return;
    const auto levelEnd = find(requirements.levelEnd, false);
    if (levelEnd != places.end() && levelEnd->effectiveType != "Interstitial" &&
        levelEnd->effectiveType != "FullVideo")
        c.add(keyPath(levelEnd->path, "type"),
              quoted(requirements.levelEnd) +
                  " is the level-end placement (Interstitial, FullVideo), here it is " +
                  levelEnd->effectiveType);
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

std::optional<JsonObject> parseRoot(Checker& c, std::string_view text) {
    std::string why;
    const auto parsed = platform::parseJson(text, &why);
    if (!parsed) {
        c.add("$", "cannot be read as JSON: " + why);
        return std::nullopt;
    }
    if (!parsed->isObject()) {
        c.add("$",
              "is " + std::string(kindText(parsed->kind())) + ", the configuration must be a JSON object");
        return std::nullopt;
    }
    return *parsed;
}

}  // namespace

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
    Checker c;
    const auto root = parseRoot(c, text);
    if (!root) return c.findings;
    c.caseSlipKeys(*root, "$", TOP_KEYS);
    const Vendors vendors = checkVendors(c, *root);
    const std::vector<Place> places = checkPlaces(c, *root, vendors);
    if (root->get("placeList").isArray()) checkRequiredPlacements(c, places, requirements);
    return c.findings;
}

std::set<std::string> placementNames(std::string_view adConfigText) {
    std::set<std::string> names;
    const auto parsed = platform::parseJsonObject(adConfigText);
    if (!parsed) return names;
    for (const auto& place : parsed->get("placeList").elements())
        if (const JsonObject name = place.get("name"); name.isString() && !name.asString()->empty())
            names.insert(*name.asString());
    return names;
}

std::vector<Finding> checkGameConfig(std::string_view text, const std::set<std::string>* placements) {
    Checker c;
    const auto root = parseRoot(c, text);
    if (!root) return c.findings;
    c.caseSlipKeys(*root, "$", GAME_KEYS);
    for (const auto& [key, value] : root->entries()) {
        const std::string at = keyPath("$", key);
        if (key == "debug" || key == "uselocal") {
            if (!value.isBoolean() && !value.isNull())
                c.add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                              "), must be true or false; start-up keeps the flag as it was");
            continue;
        }
        if (key == "appname" || key == "appdesc" || key == "channel") {
            if (!value.isString() && !value.isNull())
                c.add(at, "is " + std::string(kindText(value.kind())) + " (" + shown(value) +
                              "), must be a string");
            continue;
        }
        if (key.rfind(RULE_PREFIX, 0) != 0) {
            if (lower(key).rfind(RULE_PREFIX, 0) == 0)
                c.add(at, "not read by the ad rules: the prefix \"advertparam\" is case-sensitive");
            continue;
        }
        const auto placement = rulePlacement(key);
        if (!placement) {
            c.add(at,
                  "not an ad rule: the keys are \"advertparam_\" + placement + \"_lowerlevel\", "
                  "\"_levelinterval\" or \"_levelcoolingtime\"; nothing reads it");
            continue;
        }
        const auto ruleValue = tavo::TAVOManager::parseAdvertInt(value.asString());
        if (!ruleValue)
            c.add(at, shown(value) + " is not a decimal integer; the rule counts it as absent (0)");
        else if (*ruleValue == std::numeric_limits<int32_t>::max() ||
                 *ruleValue == std::numeric_limits<int32_t>::min())
            c.add(at, shown(value) + " is beyond 32 bits (or at their edge); the rule reads it as " +
                          std::to_string(*ruleValue));
        if (placements != nullptr && placements->count(*placement) == 0)
            c.add(at, "the ad configuration has no place named " + quoted(*placement) +
                          "; the rule governs nothing");
    }
    return c.findings;
}

std::string formatFinding(std::string_view file, const Finding& finding) {
    return std::string(file) + ": " + finding.path + ": " + finding.message;
}

}  // namespace ringroll::lint
