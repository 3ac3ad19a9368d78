#pragma once
// Sound: short effects synthesized by the program and mixed on SDL's callback-driven audio device.
//
// The chime for a collected ring is three sine partials (a bell-like 1 : 2.76 : 5.4 ratio over E6) under
// a 4 ms attack and exponential decays, 0.4 s long, peaking at 0.5 so that a few chimes at once do not
// clip. The win fanfare is four such bell notes rising over an octave (C6 E6 G6 C7), 90 ms apart, 0.7 s in
// all. A sound may be played at a pitch: 1 as made, 2 an octave higher (and half as long); 0.25 to 4. The
// mixer plays up to kMaxVoices sounds at once (a further one replaces the oldest), sums them and
// clamps the sum to [-1, 1].
//
// Threads: the device's callback runs on SDL's audio thread. Starting a sound from the main thread takes
// the device's lock (SDL_LockAudioDevice), the one lock of this layer; the callback only reads the sounds,
// which are loaded before the device starts and never change.
//
// The tap (a button pressed) is a short wooden click: two damped partials over A5 and a 2 ms noise
// transient, 60 ms. The knock (a ring striking a wall) is a soft, lower "tock": a sine falling from 520 to
// 380 Hz under a 25 ms decay with a little noise, 90 ms. Both are played at a gain the caller gives (a
// harder hit knocks louder).
//
// The music is a calm loop of kMusicMillis (8 bars at 100 beats a minute): a marimba-like melody over the
// pentatonic scale of C, a soft bass and a slowly swelling pad, on the chords C, A minor, F and G twice; each
// note's tail wraps round the loop's end, so the loop joins without a seam. It plays on a channel of its own
// (setMusic), fading in and out over kMusicFadeMillis, at kMusicGain under the effects.
//
// Mute (setMuted): nothing sounds, sounds asked for are dropped, and the music fades out; unmuted, the music
// goes on from where it was if it is wanted.
//
// With no audio device, or headless, the output is silent: play() does nothing and one plain line says so
// ("audio: off (headless)", "audio: off (no output device)" when the system lists none, or
// "audio: off (no output device: <reason>)" when SDL cannot start or open one); nothing else is reported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavo::platform::render {

inline constexpr int kChimeMillis = 400;
inline constexpr float kChimePeak = 0.5f;
inline constexpr int kFanfareMillis = 700;
inline constexpr int kFanfareStepMillis = 90;
inline constexpr int kTapMillis = 60;
inline constexpr int kKnockMillis = 90;
inline constexpr int kMusicMillis = 19200;
inline constexpr int kMusicFadeMillis = 600;
inline constexpr float kMusicGain = 0.45f;

// Mono samples in [-1, 1] at `sampleRate` Hz.
std::vector<float> synthesizeChime(int sampleRate);
std::vector<float> synthesizeFanfare(int sampleRate);
std::vector<float> synthesizeTap(int sampleRate);
std::vector<float> synthesizeKnock(int sampleRate);
// One pass of the loop; its end joins its start.
std::vector<float> synthesizeMusic(int sampleRate);

enum class SoundId { Chime, Fanfare, Tap, Knock };

// The voices and the sum; the audio device calls mix() from its thread under its lock.
class Mixer {
  public:
    static constexpr int kMaxVoices = 8;

    explicit Mixer(int sampleRate);
    int sampleRate() const { return m_rate; }
    void play(SoundId id, float gain = 1.0f, float pitch = 1.0f);
    // Whether the music loop should be heard (it fades in or out).
    void setMusic(bool on) { m_musicWanted = on; }
    void setMuted(bool muted);
    bool muted() const { return m_muted; }
    // The music's gain now (0 silent, 1 fully in).
    float musicLevel() const { return m_musicLevel; }
    // Fills `out` with the next `frames` mono samples (silence when nothing plays).
    void mix(float* out, int frames);
    int voicesPlaying() const;

  private:
    struct Voice {
        const std::vector<float>* samples = nullptr;
        double position = 0.0;
        double step = 1.0;
        float gain = 1.0f;
        uint64_t started = 0;
    };

    int m_rate;
    std::vector<float> m_chime;
    std::vector<float> m_fanfare;
    std::vector<float> m_tap;
    std::vector<float> m_knock;
    std::vector<float> m_music;
    std::array<Voice, kMaxVoices> m_voices{};
    uint64_t m_started = 0;
    bool m_muted = false;
    bool m_musicWanted = false;
    float m_musicLevel = 0.0f;
    std::size_t m_musicAt = 0;
};

class AudioOutput {
  public:
    // Opens the default output device unless headless; silent (one plain line) when there is none.
    explicit AudioOutput(bool headless);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool enabled() const { return m_device != 0; }
    void play(SoundId id, float gain = 1.0f, float pitch = 1.0f);
    void setMusic(bool on);
    void setMuted(bool muted);
    int voicesPlaying() const;

  private:
    static void callback(void* self, uint8_t* stream, int bytes);

    uint32_t m_device = 0;
    bool m_started = false;
    std::unique_ptr<Mixer> m_mixer;
};

}  // namespace tavo::platform::render
