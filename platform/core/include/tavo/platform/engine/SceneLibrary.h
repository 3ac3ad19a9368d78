#pragma once
// The SceneLibrary reads scene and template data files from the assets folder and checks them completely
// before anything is built: structure, value types and ranges, behaviour types and fields (through the
// BehaviourRegistry), links between objects, templates named anywhere in the file (recursively). The format
// is described in docs/scene-format.md.
//
//   scene "Game"             -> <assets>/scenes/Game.json
//   template "levels/Level01" -> <assets>/levels/Level01.json   (folders "levels/" and "templates/")
//
// A refusal is one message: the file, the path of the bad value in it ("objects[2].children[0].text.
// fontSize") and what is wrong. Outside text is never trusted: file size and nesting are bounded, as is the
// number of objects a file may build (template instances included); nothing read can crash the reader.
// Checked templates are kept (by name) until clearCache(); scenes are read again at each load.
// Main thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tavo/platform/engine/SceneSpec.h"
#include "tavo/platform/engine/SceneValue.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class BehaviourRegistry;

class SceneLibrary {
  public:
    // Most objects one scene or template may build.
    static constexpr std::size_t kMaxObjects = 100000;
    // Deepest nesting of template instances.
    static constexpr int kMaxTemplateDepth = 16;

    SceneLibrary(std::filesystem::path assetsDir, const BehaviourRegistry& registry);

    // The checked scene; null with `error` set when it cannot be read or has an error.
    std::shared_ptr<const SceneSpec> scene(std::string_view name, std::string* error = nullptr);
    // The checked template; empty with `error` set on failure.
    Template findTemplate(std::string_view name, std::string* error = nullptr);

    // The same from text (tests and tools); `file` names it in messages.
    std::shared_ptr<const SceneSpec> sceneFromText(std::string_view name, std::string_view text,
                                                   const std::string& file, std::string* error = nullptr);

    void clearCache() { m_templates.clear(); }
    const std::filesystem::path& assetsDir() const { return m_assets; }
    const BehaviourRegistry& registry() const { return m_registry; }

    static bool validSceneName(std::string_view name);
    static bool validTemplateName(std::string_view name);

  private:
    friend class SceneFileReader;
    Template loadTemplate(std::string_view name, std::string& error, int depth);

    std::filesystem::path m_assets;
    const BehaviourRegistry& m_registry;
    std::map<std::string, std::shared_ptr<Template::Slot>, std::less<>> m_templates;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
