#pragma once
// Draws the engine's world on the drawing layer, once per frame, from the render hook: what the scene data
// declares (Components.h) becomes shapes, text, buttons, particles and sounds.
//
// A frame:
//   1. the whole output is cleared to the main camera's background, margins beyond the design area
//      included (a phone taller than 9:16 shows the scene from edge to edge), and nothing is clipped;
//   2. world layer, through the main camera (orthographic, y up, `orthographicSize` units to the top edge):
//      every Shape of an object active in the hierarchy, through its world transform, lower `order` first and
//      hierarchy order among equals; boxes keep their patterns tiled along their sides (one tile per 0.6
//      world units), circles, rings and polygons have the pattern stretched over them; then the particles;
//   3. interface layer, in logical pixels of the design area (viewport rectangles mapped to 720x1280):
//   buttons
//      and text widgets in hierarchy order, so a caption below its button is drawn on it; a text wider
//      than its rectangle is drawn at the size that fits it. A pressed button
//      shows its pressedColor; a button that is not interactable is drawn at half its colour's opacity.
//
// Effects are driven by counters the game bumps: a ParticleEmitter whose play() count grew since the last
// frame starts a burst at its object's world position (also on its first frame when play() was called before
// it was first drawn); with `rate` and `duration` set it then emits rate particles per second for duration
// seconds of game time. A SoundSource's pending plays are taken each frame and sound the clip it names
// ("chime": the collected-ring chime, "fanfare": the win's, "tap", "knock": a ring striking a wall, at the
// source's volume and pitch); a sound asked for while its object is inactive is dropped, as a muted source
// would drop it; looping is not supported (a loop plays once), but for "music": while an active source
// loops the clip "music", the music loop plays (Audio.h), and it fades out when none does. A button with a
// click going down sounds the tap. While the game says the sound is off (setMutedQuery: the menu's sound
// switch) nothing sounds and the music fades out. An unknown clip logs one warning per name ("audio:
// unknown clip \"<name>\", not played").
// Emitters and sources that left the scene are forgotten. Particles in flight are cleared when a scene loads.
//
// Shapes ignore `segments` (the drawing layer picks the subdivisions for the on-screen size); a circle or
// ring under a non-uniform scale is drawn round, at the mean scale. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/engine/Transform.h"
#include "tavo/render/Particles.h"
#include "tavo/render/Renderer.h"
#include "tavo/render/Types.h"

namespace tavo::platform {
class World;
namespace render {
class AudioOutput;
}
}  // namespace tavo::platform

namespace ringroll::app {

// World units per pattern tile on boxes.
inline constexpr float kPatternTileUnits = 0.6f;
// Plain circles larger than this on screen (radius, output pixels) are drawn as horizontal slabs: SDL's
// software rasterizer walks each triangle's bounding box, and a large disc drawn as a fan from its centre
// costs several times its area (a 300-pixel disc: about 4 ms a frame, as slabs about 0.5 ms).
inline constexpr float kSlabCircleMinPixels = 24.0f;

// The drawing layer's material for an engine material: the colour, and the texture name as the pattern name.
tavo::platform::render::Material toRenderMaterial(const tavo::platform::Material& material);
tavo::platform::render::Rgba toRgba(const tavo::platform::Color& color);
// A viewport rectangle (origin bottom-left, 0..1) in logical pixels of a design area (origin top-left).
tavo::platform::render::Rect viewportToLogical(const tavo::platform::ViewRect& rect, int designWidth,
                                               int designHeight);

class WorldRenderer {
  public:
    // `audio` may be null (no sound at all). Both outlive this object.
    WorldRenderer(tavo::platform::render::Renderer& renderer, tavo::platform::render::AudioOutput* audio);

    // Draws one frame of `world` (steps 1 to 3 above); does not present. dt: seconds of game time the
    // frame advanced (particles move by it). With `visible` false (the world is covered) nothing is drawn,
    // but particles, emitters and sounds go on as they would.
    void draw(tavo::platform::World& world, double dt, bool visible = true);

    const tavo::platform::render::ParticleSystem& particles() const { return m_particles; }
    // Sounds started so far (for the tests and the log), the taps among them, and whether the music plays.
    std::uint64_t soundsPlayed() const { return m_soundsPlayed; }
    std::uint64_t taps() const { return m_taps; }
    bool musicOn() const { return m_musicOn; }
    // Asked once a frame whether the player has the sound off.
    void setMutedQuery(std::function<bool()> isMuted) { m_isMuted = std::move(isMuted); }

  private:
    struct ShapeItem {
        int order;
        const tavo::platform::Shape* shape;
        tavo::platform::Affine world;
    };
    struct UiItem {
        const tavo::platform::Button* button;    // may be null
        const tavo::platform::TextWidget* text;  // may be null
    };
    struct EmitterState {
        std::uint64_t plays = 0;
        double emitting = 0.0;  // seconds of continuous emission left
        double carry = 0.0;     // fraction of a particle owed by the rate
    };

    static std::uint64_t key(tavo::platform::SceneObject o) {
        return (std::uint64_t{o.generation} << 32) | o.index;
    }
    void collect(tavo::platform::World& world);
    void drawShape(const ShapeItem& item);
    void fillCircle(tavo::platform::render::Point center, float radius,
                    const tavo::platform::render::Material& material);
    void drawUi(const tavo::platform::World& world, const UiItem& item);
    void runEmitter(tavo::platform::SceneObject object, tavo::platform::ParticleEmitter& emitter,
                    const tavo::platform::Affine& at, double dt);
    void playSound(tavo::platform::SoundSource& source);
    void forgetGone(const tavo::platform::World& world);

    tavo::platform::render::Renderer& m_renderer;
    tavo::platform::render::AudioOutput* m_audio;
    tavo::platform::render::ParticleSystem m_particles;

    std::vector<ShapeItem> m_shapes;
    std::vector<UiItem> m_ui;
    std::vector<std::pair<tavo::platform::SceneObject, tavo::platform::Affine>> m_emitters;
    std::unordered_map<std::uint64_t, EmitterState> m_emitterState;
    std::unordered_set<std::string> m_unknownClips;
    std::uint64_t m_soundsPlayed = 0;
    std::uint64_t m_taps = 0;
    std::unordered_set<std::uint64_t> m_pressedNow;
    std::unordered_set<std::uint64_t> m_pressedBefore;
    std::function<bool()> m_isMuted;
    bool m_muted = false;
    bool m_musicOn = false;
    std::uint64_t m_frames = 0;
    std::uint64_t m_sceneLoads = 0;
};

}  // namespace ringroll::app
