// The value readers shared by the scene file reader and the behaviours' field tables (BehaviourRegistry.h).

#include <charconv>
#include <cmath>
#include <string>

#include "tavo/platform/Text.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/json/Json.h"

namespace tavo::platform {

namespace scene_values {

bool readNumber(const JsonObject& j, FieldReader& r, double& out) {
    if (!j.isNumber()) {
        r.fail("expected a number");
        return false;
    }
    const OptString text = j.asString();
    double d = 0;
    if (!text) {
        r.fail("expected a number");
        return false;
    }
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, d);
    if (ec != std::errc() || ptr != end || !std::isfinite(d)) {
        r.fail("number out of range");
        return false;
    }
    out = d;
    return true;
}

bool readFloat(const JsonObject& j, FieldReader& r, float& out) {
    double d = 0;
    if (!readNumber(j, r, d)) return false;
    if (std::fabs(d) > 1e30) {
        r.fail("number out of range");
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool readInt(const JsonObject& j, FieldReader& r, std::int64_t& out, std::int64_t min, std::int64_t max) {
    const auto n = j.isNumber() ? j.asInt() : std::nullopt;
    if (!n) {
        r.fail("expected a whole number");
        return false;
    }
    if (*n < min || *n > max) {
        r.fail("number out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
        return false;
    }
    out = *n;
    return true;
}

bool readBool(const JsonObject& j, FieldReader& r, bool& out) {
    const auto b = j.asBool();
    if (!b) {
        r.fail("expected true or false");
        return false;
    }
    out = *b;
    return true;
}

bool readString(const JsonObject& j, FieldReader& r, std::string& out) {
    if (!j.isString()) {
        r.fail("expected a text");
        return false;
    }
    out = *j.asString();
    return true;
}

namespace {
bool readFloats(const JsonObject& j, FieldReader& r, std::size_t minCount, std::size_t maxCount, float* out,
                const char* what) {
    if (!j.isArray() || j.size() < minCount || j.size() > maxCount) {
        r.fail(std::string("expected ") + what);
        return false;
    }
    for (std::size_t i = 0; i < j.size(); ++i) {
        r.push(text::indexStep(i));
        const bool ok = readFloat(j.at(i), r, out[i]);
        r.pop();
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool readVec2(const JsonObject& j, FieldReader& r, Vec2& out) {
    float f[2] = {0, 0};
    if (!readFloats(j, r, 2, 2, f, "[x, y]")) return false;
    out = {f[0], f[1]};
    return true;
}

bool readVec3(const JsonObject& j, FieldReader& r, Vec3& out) {
    float f[3] = {0, 0, 0};
    if (!readFloats(j, r, 2, 3, f, "[x, y] or [x, y, z]")) return false;
    out = {f[0], f[1], f[2]};
    return true;
}

bool readColor(const JsonObject& j, FieldReader& r, Color& out) {
    if (j.isString()) {
        const std::string s = *j.asString();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            int v[4] = {0, 0, 0, 255};
            bool ok = true;
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                const int hi = text::hexValue(s[i + 1]);
                const int lo = i + 2 < s.size() ? text::hexValue(s[i + 2]) : -1;
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    v[i / 2] = hi * 16 + lo;
            }
            if (ok) {
                out = Color::rgba8(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                                   static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]));
                return true;
            }
        }
        r.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        return false;
    }
    float f[4] = {0, 0, 0, 1};
    if (!readFloats(j, r, 3, 4, f, "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)] from 0 to 1"))
        return false;
    for (float c : f) {
        if (c < 0.0f || c > 1.0f) {
            r.fail("colour components run from 0 to 1");
            return false;
        }
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

bool readMaterial(const JsonObject& j, FieldReader& r, Material& out) {
    Material m;
    if (j.isString() && !j.asString()->empty() && (*j.asString())[0] != '#') {
        m.texture = *j.asString();
        out = std::move(m);
        return true;
    }
    if (j.isObject()) {
        for (const auto& [key, value] : j.entries()) {
            r.push("." + key);
            bool ok = true;
            if (key == "color")
                ok = readColor(value, r, m.color);
            else if (key == "texture")
                ok = readString(value, r, m.texture);
            else {
                r.fail("unknown key (a material has \"color\" and \"texture\")");
                ok = false;
            }
            r.pop();
            if (!ok) return false;
        }
        out = std::move(m);
        return true;
    }
    if (!readColor(j, r, m.color)) return false;
    out = std::move(m);
    return true;
}

bool readLink(const JsonObject& j, FieldReader& r, ObjectLink& out,
              std::function<bool(const ObjectSpec&)> accepts, std::string what) {
    ObjectLink link;
    link.jsonPath = r.where();
    link.what = std::move(what);
    link.accepts = std::move(accepts);
    if (!j.isNull()) {
        if (!j.isString() || j.asString()->empty()) {
            r.fail("expected the path of an object in this file (or null)");
            return false;
        }
        link.path = *j.asString();
    }
    out = std::move(link);
    return true;
}

}  // namespace scene_values

}  // namespace tavo::platform
