#pragma once
// The scene file reader: one JSON scene or template file to its spec (SceneSpec.h), with the first error
// named by file and JSON path. Private to the engine core: SceneLibrary runs it on the files it loads.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/Text.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/json/Json.h"

namespace tavo::platform {

namespace scene_detail {

inline constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 64;

inline bool validSegment(std::string_view s) {
    if (s.empty() || s == "." || s == ".." || s.size() > 128) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ' ';
    });
}

inline std::string inQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

// Signed area of a polygon: positive when counter-clockwise.
inline float signedArea(const std::vector<Vec2>& p) {
    float a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

inline bool convex(const std::vector<Vec2>& p) {
    // Every turn has the same sign (after making the outline counter-clockwise).
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        const Vec2& c = p[(i + 2) % p.size()];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (cross < -1e-6f) return false;
    }
    return true;
}

}  // namespace scene_detail

class SceneFileReader : public FieldReader {
  public:
    SceneFileReader(SceneLibrary& library, std::string file, int depth)
        : m_library(library), m_file(std::move(file)), m_depth(depth) {}

    void fail(std::string message) override {
        if (!m_error.empty()) return;  // the first error is the one reported
        const std::string at = where();
        m_error = m_file + ": " + (at.empty() ? std::string() : at + ": ") + message;
    }
    void push(std::string segment) override { m_path.push_back(std::move(segment)); }
    void pop() override { m_path.pop_back(); }
    std::string where() const override {
        std::string s;
        for (const std::string& seg : m_path) {
            if (!s.empty() && seg[0] != '.' && seg[0] != '[') s += '.';
            s += (seg[0] == '.' && s.empty()) ? seg.substr(1) : seg;
        }
        return s;
    }
    Template loadTemplate(std::string_view name) override {
        std::string error;
        Template t = m_library.loadTemplate(name, error, m_depth + 1);
        if (!error.empty()) fail(error);
        return t;
    }
    const std::string& error() const { return m_error; }
    bool failed() const { return !m_error.empty(); }

    // A whole object (and its children); ids are given in pre-order from `nextId`.
    bool readObject(const JsonObject& j, ObjectSpec& out, int& nextId);
    // Resolves and checks every link of the scope's roots.
    bool resolveLinks(std::vector<ObjectSpec>& roots);
    bool countObjects(ObjectSpec& spec);

    bool readCamera(const JsonObject& j, CameraSpec& out);

    // The behaviour types that data may name.
    const BehaviourRegistry& registry() const { return m_library.registry(); }

    // Enters a part of the current value for the scope's lifetime.
    struct Scoped {
        Scoped(SceneFileReader& r, std::string seg) : reader(r) { reader.push(std::move(seg)); }
        ~Scoped() { reader.pop(); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
        SceneFileReader& reader;
    };

  private:
    bool requireObject(const JsonObject& j, const char* what) {
        if (!j.isObject()) {
            fail(std::string("expected ") + what);
            return false;
        }
        return true;
    }
    bool readTransformKey(const std::string& key, const JsonObject& v, ObjectSpec& out, bool& handled);
    bool readBehaviour(const JsonObject& j, BehaviourSpec& out);
    bool readComponents(const JsonObject& j, ObjectSpec& out);

    // Link resolution.
    void collectMatches(const std::vector<ObjectSpec>& level, const std::vector<std::string_view>& names,
                        std::size_t index, std::vector<const ObjectSpec*>& found) const;
    bool resolve(ObjectLink& link, const std::vector<ObjectSpec>& roots);
    bool resolveValue(FieldValue& value, const std::vector<ObjectSpec>& roots);
    bool resolveIn(ObjectSpec& spec, const std::vector<ObjectSpec>& roots);
    bool failAt(const std::string& jsonPath, const std::string& message) {
        if (m_error.empty()) m_error = m_file + ": " + (jsonPath.empty() ? "" : jsonPath + ": ") + message;
        return false;
    }

    SceneLibrary& m_library;
    std::string m_file;
    int m_depth;
    std::vector<std::string> m_path;
    std::string m_error;
};

}  // namespace tavo::platform
