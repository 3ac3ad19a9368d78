#include "Experiments.h"

#include <set>

#include "tavo/platform/json/Json.h"

namespace ringroll {
namespace {

bool validName(std::string_view s) {
    if (s.empty() || s.size() > 60 || s.front() == '.') return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// A relative path that stays under its folder: no empty, "." or ".." part, no leading "/", no backslash
// or control character.
bool validRelative(std::string_view s) {
    if (s.empty() || s.size() > 255 || s.front() == '/') return false;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find('/', start), s.size());
        const std::string_view part = s.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) return false;
    return true;
}

}  // namespace

uint64_t assignmentHash(std::string_view experiment, std::string_view deviceId) {
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto add = [&h](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ULL;
    };
    for (char c : experiment) add(static_cast<unsigned char>(c));
    add(0);
    for (char c : deviceId) add(static_cast<unsigned char>(c));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

const ExperimentVariant& Experiment::variantFor(std::string_view deviceId) const {
    uint64_t total = 0;
    for (const auto& v : variants) total += static_cast<uint64_t>(v.weight);
    uint64_t point = assignmentHash(name, deviceId) % total;
    for (const auto& v : variants) {
        if (point < static_cast<uint64_t>(v.weight)) return v;
        point -= static_cast<uint64_t>(v.weight);
    }
    return variants.back();
}

std::optional<Experiment> parseExperiment(std::string_view text, std::vector<lint::Finding>* findings) {
    bool ok = true;
    const auto error = [&](std::string path, std::string message) {
        ok = false;
        if (findings) findings->push_back({std::move(path), std::move(message), lint::Severity::Error, 0, 0});
    };
    const auto warning = [&](std::string path, std::string message) {
        if (findings)
            findings->push_back({std::move(path), std::move(message), lint::Severity::Warning, 0, 0});
    };
    if (text.size() > EXPERIMENTS_MAX_BYTES) {
        error("$", "over " + std::to_string(EXPERIMENTS_MAX_BYTES) + " bytes");
        return std::nullopt;
    }
    std::string why;
    const auto root =
        tavo::platform::parseJsonObject(text, &why, tavo::platform::JsonLimits{EXPERIMENTS_MAX_BYTES, 8});
    if (!root) {
        error("$", "not a JSON object (" + why + ")");
        return std::nullopt;
    }
    Experiment e;
    for (const auto& [key, value] : root->entries())
        if (key != "name" && key != "variants")
            error("$." + key, "not a key of an experiment (name, variants)");
    const auto name = root->get("name");
    if (!name.isString() || !validName(*name.asString()))
        error("$.name", "must be a name of 1 to 60 of [A-Za-z0-9._-], not beginning with \".\"");
    else
        e.name = *name.asString();
    const auto variants = root->get("variants");
    if (!variants.isArray() || variants.size() < 1) {
        error("$.variants", "must be an array of at least one variant");
        return std::nullopt;
    }
    std::set<std::string> names;
    int64_t total = 0;
    std::size_t i = 0;
    for (const auto& v : variants.elements()) {
        const std::string at = "$.variants[" + std::to_string(i++) + "]";
        if (!v.isObject()) {
            error(at, "must be an object");
            continue;
        }
        ExperimentVariant variant;
        for (const auto& [key, value] : v.entries())
            if (key != "name" && key != "weight" && key != "gbcfg" && key != "adcfg")
                error(at + "." + key, "not a key of a variant (name, weight, gbcfg, adcfg)");
        const auto vn = v.get("name");
        if (!vn.isString() || !validName(*vn.asString()))
            error(at + ".name", "must be a name of 1 to 60 of [A-Za-z0-9._-], not beginning with \".\"");
        else if (!names.insert(*vn.asString()).second)
            error(at + ".name", "\"" + *vn.asString() + "\" names two variants");
        else
            variant.name = *vn.asString();
        const auto w = v.get("weight");
        if (w.kind() != tavo::platform::JsonObject::Kind::Integer || *w.asInt() < 0 || *w.asInt() > 1'000'000)
            error(at + ".weight", "must be an integer of 0 to 1000000");
        else
            total += variant.weight = *w.asInt();
        if (variant.weight == 0 && w.kind() == tavo::platform::JsonObject::Kind::Integer)
            warning(at + ".weight", "is 0: no device gets this variant");
        for (const auto& [key, into] :
             {std::pair{"gbcfg", &variant.gbcfg}, std::pair{"adcfg", &variant.adcfg}}) {
            const auto f = v.get(key);
            if (f.isNull()) continue;
            if (!f.isString() || !validRelative(*f.asString()))
                error(at + "." + key, "must be a relative path under the experiment's folder (no \"..\")");
            else
                *into = *f.asString();
        }
        e.variants.push_back(std::move(variant));
    }
    if (ok && total == 0) error("$.variants", "the weights add up to 0: no device would be assigned");
    if (!ok) return std::nullopt;
    return e;
}

}  // namespace ringroll
