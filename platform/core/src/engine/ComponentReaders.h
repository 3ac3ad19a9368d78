#pragma once
// Readers of the built-in components' scene data and of the camera's, one per kind of data, each driven by
// its key table (SceneFields.h). Private to the engine core: the scene file reader calls the one for each
// component in BuiltinComponents whose key an object has.

#include "engine/SceneFileReader.h"
#include "tavo/platform/engine/SceneSpec.h"

namespace tavo::platform::scene_detail {

// One component's data, read and checked into `out` (fresh, as the component's defaults); false after
// r.fail(), with `out` partly read. `owner` is the object being read, with the
// components before this one in BuiltinComponents already read (a collider may take the shape's outline).
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, ShapeData& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, ColliderData& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, RigidBodyData& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, TextSpec& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, ButtonSpec& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner,
                   ParticleEmitterData& out);
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, SoundSourceData& out);

bool readCamera(const JsonObject& j, SceneFileReader& r, CameraSpec& out);

}  // namespace tavo::platform::scene_detail
