#include "tavo/platform/json/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace tavo::platform {

using Json = nlohmann::ordered_json;

struct JsonAccess {
    static const Json* node(const JsonObject& o) { return static_cast<const Json*>(o.m_node); }
    static JsonObject make(std::shared_ptr<const void> doc, const Json* node) {
        JsonObject o;
        o.m_doc = std::move(doc);
        o.m_node = node;
        return o;
    }
    static JsonObject child(const JsonObject& parent, const Json* node) { return make(parent.m_doc, node); }
};

namespace {

std::optional<int64_t> parseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t start = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (start == s.size()) return std::nullopt;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// The deepest nesting of arrays and objects, scanning outside strings; stops early past `limit`.
std::pair<int, std::size_t> nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return {depth, i};
        } else if (c == ']' || c == '}')
            --depth;
    }
    return {0, 0};
}

std::string cleanMessage(const std::string& what) {
    // nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the reason.
    const auto close = what.find("] ");
    return close != std::string::npos && what.rfind("[json.exception", 0) == 0 ? what.substr(close + 2)
                                                                               : what;
}

}  // namespace

JsonObject::Kind JsonObject::kind() const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr) return Kind::Null;
    switch (j->type()) {
        case Json::value_t::boolean:
            return Kind::Boolean;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return Kind::Integer;
        case Json::value_t::number_float:
            return Kind::Float;
        case Json::value_t::string:
            return Kind::String;
        case Json::value_t::array:
            return Kind::Array;
        case Json::value_t::object:
            return Kind::Object;
        default:
            return Kind::Null;
    }
}

JsonObject JsonObject::get(std::string_view key) const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || !j->is_object()) return {};
    auto it = j->find(key);
    if (it == j->end()) return {};
    return JsonAccess::child(*this, &*it);
}

bool JsonObject::contains(std::string_view key) const {
    const Json* j = JsonAccess::node(*this);
    return j != nullptr && j->is_object() && j->find(key) != j->end();
}

OptString JsonObject::asString() const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || j->is_null()) return std::nullopt;
    if (j->is_string()) return j->get_ref<const std::string&>();
    if (j->is_number_integer() && !j->is_number_unsigned()) return std::to_string(j->get<int64_t>());
    if (j->is_number_unsigned()) return std::to_string(j->get<uint64_t>());
    return j->dump();
}

std::optional<int64_t> JsonObject::asInt() const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr) return std::nullopt;
    if (j->is_number_unsigned()) {
        const auto v = j->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (j->is_number_integer()) return j->get<int64_t>();
    if (j->is_number_float()) {
        const double d = j->get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (j->is_string()) return parseDecimal(j->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<bool> JsonObject::asBool() const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || !j->is_boolean()) return std::nullopt;
    return j->get<bool>();
}

std::size_t JsonObject::size() const {
    const Json* j = JsonAccess::node(*this);
    return j != nullptr && (j->is_array() || j->is_object()) ? j->size() : 0;
}

JsonObject JsonObject::at(std::size_t index) const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || !j->is_array() || index >= j->size()) return {};
    return JsonAccess::child(*this, &(*j)[index]);
}

std::vector<std::pair<std::string, JsonObject>> JsonObject::entries() const {
    std::vector<std::pair<std::string, JsonObject>> out;
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || !j->is_object()) return out;
    out.reserve(j->size());
    for (auto it = j->begin(); it != j->end(); ++it)
        out.emplace_back(it.key(), JsonAccess::child(*this, &*it));
    return out;
}

std::vector<JsonObject> JsonObject::elements() const {
    std::vector<JsonObject> out;
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr || !j->is_array()) return out;
    out.reserve(j->size());
    for (const auto& e : *j) out.push_back(JsonAccess::child(*this, &e));
    return out;
}

std::string JsonObject::dump() const {
    const Json* j = JsonAccess::node(*this);
    if (j == nullptr) return "null";
    return j->dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

std::optional<JsonObject> refuse(std::string* why, std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<JsonObject> parseJson(std::string_view text, std::string* why, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        return refuse(why, "text of " + std::to_string(text.size()) + " bytes is over the limit of " +
                               std::to_string(limits.maxBytes) + " bytes");
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return refuse(why, "NUL byte at byte " + std::to_string(nul + 1));
    if (auto [depth, at] = nestingDepth(text, limits.maxDepth); depth > limits.maxDepth)
        return refuse(why, "nesting deeper than " + std::to_string(limits.maxDepth) + " levels at byte " +
                               std::to_string(at + 1));
    try {
        auto doc = std::make_shared<Json>(Json::parse(text.begin(), text.end()));
        const Json* root = doc.get();
        return JsonAccess::make(std::move(doc), root);
    } catch (const Json::parse_error& e) {
        std::string reason = cleanMessage(e.what());
        if (reason.find("byte") == std::string::npos) reason += " (byte " + std::to_string(e.byte) + ")";
        return refuse(why, std::move(reason));
    } catch (const std::exception& e) {
        return refuse(why, cleanMessage(e.what()));
    }
}

std::optional<JsonObject> parseJsonObject(std::string_view text, std::string* why, const JsonLimits& limits) {
    std::optional<JsonObject> root = parseJson(text, why, limits);
    if (root && !root->isObject()) return refuse(why, "the top level is not a JSON object");
    return root;
}

}  // namespace tavo::platform
