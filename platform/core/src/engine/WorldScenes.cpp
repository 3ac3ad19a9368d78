// The world's scene loads and template instances; SceneBuilder builds their objects.

#include "tavo/platform/engine/World.h"

#include "engine/SceneBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"

namespace tavo::platform {

using world_detail::ObjectRecord;

// ---- Scenes and templates

void World::loadScene(std::string_view name) {
    m_pendingScene = std::string(name);
    m_pendingLoad = true;
}

bool World::loadSceneNow(std::string_view name) {
    if (m_inFrame || m_callDepth > 0 || m_buildDepth > 0) {
        loadScene(name);
        return false;
    }
    return loadNow(std::string(name));
}

bool World::applyPendingLoad() {
    if (!m_pendingLoad) return false;
    m_pendingLoad = false;
    const std::string name = std::exchange(m_pendingScene, {});
    return loadNow(name);
}

bool World::loadNow(const std::string& name) {
    if (!m_library) {
        logError("Scene \"" + name + "\" not loaded: no scene library");
        return false;
    }
    std::string error;
    std::shared_ptr<const SceneSpec> scene = m_library->scene(name, &error);
    if (!scene) {
        logError("Scene \"" + name + "\" not loaded: " + error);
        return false;
    }
    // Everything not kept leaves first, as at a destroy flush.
    const std::vector<SceneObject> roots = m_roots;
    for (SceneObject root : roots) {
        const ObjectRecord* r = record(root);
        if (r && !r->keep) destroy(root);
    }
    flushDestroyed();
    ++m_sceneLoads;
    buildScene(*scene);
    return true;
}

void World::buildScene(const SceneSpec& scene) {
    const CameraSpec cam = scene.camera.value_or(CameraSpec{});
    m_camera.position = cam.position;
    m_camera.orthographicSize = cam.orthographicSize;
    m_camera.background = cam.background;
    m_sceneName = scene.name;
    std::vector<const ObjectSpec*> roots;
    for (const ObjectSpec& r : scene.roots) roots.push_back(&r);
    SceneBuilder(*this).build(roots, scene.scopeSize, {});
}

SceneObject World::instantiate(const Template& tmpl, SceneObject parent) {
    const ObjectSpec* spec = tmpl.spec();
    if (!spec) {
        logError(tmpl.name().empty()
                     ? std::string("Cannot instantiate an empty template")
                     : "Cannot instantiate template \"" + tmpl.name() + "\": it was not read");
        return {};
    }
    if (!parent.isNull() && !alive(parent)) {
        logError("Cannot instantiate template \"" + tmpl.name() + "\": its parent is gone");
        return {};
    }
    const std::vector<SceneObject> built = SceneBuilder(*this).build({spec}, spec->scopeSize, parent);
    return built.empty() ? SceneObject{} : built.front();
}

SceneObject World::instantiate(std::string_view templateName, SceneObject parent) {
    if (!m_library) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": no scene library");
        return {};
    }
    std::string error;
    Template t = m_library->findTemplate(templateName, &error);
    if (!t.valid()) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": " + error);
        return {};
    }
    return instantiate(t, parent);
}

}  // namespace tavo::platform
