#include "tavo/platform/engine/SceneLibrary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/SceneFileReader.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/json/Json.h"

namespace tavo::platform {

using namespace scene_detail;

SceneLibrary::SceneLibrary(std::filesystem::path assetsDir, const BehaviourRegistry& registry)
    : m_assets(std::move(assetsDir)), m_registry(registry) {}

bool SceneLibrary::validSceneName(std::string_view name) {
    return validSegment(name);
}

bool SceneLibrary::validTemplateName(std::string_view name) {
    const auto slash = name.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view folder = name.substr(0, slash);
    if (folder != "levels" && folder != "templates") return false;
    std::string_view rest = name.substr(slash + 1);
    if (rest.empty()) return false;
    while (true) {
        const auto next = rest.find('/');
        if (!validSegment(rest.substr(0, next))) return false;
        if (next == std::string_view::npos) return true;
        rest.remove_prefix(next + 1);
    }
}

namespace {
OptString readDataFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path.string() + ": cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        error = path.string() + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return std::nullopt;
    }
    std::string why;
    OptString text = readWholeFile(path, &why);
    if (!text) error = path.string() + ": cannot be read (" + why + ")";
    return text;
}
}  // namespace

Template SceneLibrary::loadTemplate(std::string_view name, std::string& error, int depth) {
    if (!validTemplateName(name)) {
        error = "bad template name " + inQuotes(name) + " (expected \"levels/Name\" or \"templates/Name\")";
        return {};
    }
    if (auto it = m_templates.find(name); it != m_templates.end()) {
        // Still being read: a reference from inside itself, held weakly.
        const bool reading = it->second->spec == nullptr;
        return Template(it->second, reading);
    }
    if (depth > kMaxTemplateDepth) {
        error = "templates nested deeper than " + std::to_string(kMaxTemplateDepth) + " at " + inQuotes(name);
        return {};
    }
    const std::filesystem::path path = m_assets / (std::string(name) + ".json");
    OptString text = readDataFile(path, error);
    if (!text) {
        error = "template " + inQuotes(name) + ": " + error;
        return {};
    }
    auto slot = std::make_shared<Template::Slot>();
    slot->name = std::string(name);
    m_templates.emplace(std::string(name), slot);  // a field of the template may name the template itself

    auto fail = [&](const std::string& why) {
        m_templates.erase(std::string(name));
        error = "template " + inQuotes(name) + ": " + why;
        return Template{};
    };
    JsonLimits limits;
    limits.maxBytes = kMaxFileBytes;
    limits.maxDepth = kMaxJsonDepth;
    std::string why;
    const std::optional<JsonObject> parsed = parseJsonObject(*text, &why, limits);
    if (!parsed) return fail(path.string() + ": " + why);

    SceneFileReader reader(*this, path.string(), depth);
    auto spec = std::make_shared<ObjectSpec>();
    int nextId = 0;
    std::vector<ObjectSpec> roots(1);
    if (!reader.readObject(*parsed, roots[0], nextId) || !reader.resolveLinks(roots) ||
        !reader.countObjects(roots[0]))
        return fail(reader.error());
    *spec = std::move(roots[0]);
    spec->scopeSize = nextId;
    slot->spec = std::move(spec);
    return Template(slot);
}

Template SceneLibrary::findTemplate(std::string_view name, std::string* error) {
    const auto before = m_templates;
    std::string why;
    Template t = loadTemplate(name, why, 0);
    if (!why.empty()) {
        m_templates = before;  // nothing read during a failed read stays
        if (error) *error = why;
        return {};
    }
    return t;
}

std::shared_ptr<const SceneSpec> SceneLibrary::sceneFromText(std::string_view name, std::string_view text,
                                                             const std::string& file, std::string* error) {
    const auto before = m_templates;
    auto fail = [&](const std::string& why) -> std::shared_ptr<const SceneSpec> {
        m_templates = before;
        if (error) *error = why;
        return nullptr;
    };
    JsonLimits limits;
    limits.maxBytes = kMaxFileBytes;
    limits.maxDepth = kMaxJsonDepth;
    std::string why;
    const std::optional<JsonObject> parsed = parseJsonObject(text, &why, limits);
    if (!parsed) return fail(file + ": " + why);

    auto scene = std::make_shared<SceneSpec>();
    scene->name = std::string(name);
    scene->file = file;
    SceneFileReader reader(*this, file, 0);
    for (const auto& [key, v] : parsed->entries()) {
        if (key == "camera") {
            reader.push(".camera");
            CameraSpec cam;
            const bool ok = reader.readCamera(v, cam);
            reader.pop();
            if (!ok) return fail(reader.error());
            scene->camera = cam;
        } else if (key == "objects") {
            if (!v.isArray()) {
                reader.push(".objects");
                reader.fail("expected a list of objects");
                return fail(reader.error());
            }
        } else {
            reader.push("." + key);
            reader.fail("unknown key (known: camera, objects)");
            return fail(reader.error());
        }
    }
    const JsonObject objects = parsed->get("objects");
    int nextId = 0;
    scene->roots.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        reader.push("objects[" + std::to_string(i) + "]");
        const bool ok = reader.readObject(objects.at(i), scene->roots[i], nextId);
        reader.pop();
        if (!ok) return fail(reader.error());
    }
    if (!reader.resolveLinks(scene->roots)) return fail(reader.error());
    std::size_t total = 0;
    for (ObjectSpec& root : scene->roots) {
        if (!reader.countObjects(root)) return fail(reader.error());
        total += root.totalObjects;
    }
    if (total > kMaxObjects)
        return fail(file + ": builds more than " + std::to_string(kMaxObjects) + " objects");
    scene->scopeSize = nextId;
    return scene;
}

std::shared_ptr<const SceneSpec> SceneLibrary::scene(std::string_view name, std::string* error) {
    if (!validSceneName(name)) {
        if (error) *error = "bad scene name " + inQuotes(name);
        return nullptr;
    }
    const std::filesystem::path path = m_assets / "scenes" / (std::string(name) + ".json");
    std::string why;
    OptString text = readDataFile(path, why);
    if (!text) {
        if (error) *error = why;
        return nullptr;
    }
    return sceneFromText(name, *text, path.string(), error);
}

}  // namespace tavo::platform
