#include "tavo/render/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tavo/render/RenderLog.h"

namespace tavo::platform::render {

std::vector<float> synthesizeChime(int sampleRate) {
    struct Partial {
        float ratio;
        float amplitude;
        float decay;  // seconds to fall to 1/e
    };
    constexpr float base = 1318.51f;  // E6
    constexpr Partial partials[] = {{1.0f, 0.62f, 0.11f}, {2.76f, 0.26f, 0.05f}, {5.40f, 0.12f, 0.025f}};
    constexpr float attack = 0.004f;
    const int rate = std::max(sampleRate, 8000);
    const size_t n = static_cast<size_t>(rate) * kChimeMillis / 1000;
    std::vector<float> out(n, 0.0f);
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = 0.0f;
        for (const Partial& p : partials) {
            const float f = base * p.ratio;
            if (f * 2.0f >= static_cast<float>(rate)) continue;  // above Nyquist: would alias
            s += p.amplitude * std::exp(-t / p.decay) * std::sin(twoPi * f * t);
        }
        // Attack ramp at the start, and a short fade at the very end so the tail stops at zero.
        const float remaining = static_cast<float>(n - 1 - i) / static_cast<float>(rate);
        s *= std::min({1.0f, t / attack, remaining / 0.01f});
        out[i] = s;
    }
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.0f) {
        for (float& s : out) s *= kChimePeak / peak;
    }
    return out;
}

std::vector<float> synthesizeFanfare(int sampleRate) {
    // Four bell notes rising C6 E6 G6 C7, each struck kFanfareStepMillis after the one before; the last
    // rings on. The same partials as the chime, a little softer, so that the sum stays below its peak.
    constexpr float notes[] = {1046.50f, 1318.51f, 1567.98f, 2093.00f};
    constexpr float ratios[] = {1.0f, 2.0f, 3.0f};
    constexpr float amplitudes[] = {0.6f, 0.25f, 0.1f};
    constexpr float decays[] = {0.18f, 0.08f, 0.04f};
    const int rate = std::max(sampleRate, 8000);
    const size_t n = static_cast<size_t>(rate) * kFanfareMillis / 1000;
    std::vector<float> out(n, 0.0f);
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    for (size_t k = 0; k < std::size(notes); ++k) {
        const size_t begin = static_cast<size_t>(rate) * kFanfareStepMillis * k / 1000;
        for (size_t i = begin; i < n; ++i) {
            const float t = static_cast<float>(i - begin) / static_cast<float>(rate);
            float s = 0.0f;
            for (size_t p = 0; p < std::size(ratios); ++p) {
                const float f = notes[k] * ratios[p];
                if (f * 2.0f >= static_cast<float>(rate)) continue;
                s += amplitudes[p] * std::exp(-t / decays[p]) * std::sin(twoPi * f * t);
            }
            const float remaining = static_cast<float>(n - 1 - i) / static_cast<float>(rate);
            out[i] += s * std::min({1.0f, t / 0.004f, remaining / 0.01f});
        }
    }
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.0f) {
        for (float& s : out) s *= kChimePeak / peak;
    }
    return out;
}

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A small fixed noise source, so that every build makes the same samples.
struct Noise {
    uint32_t state = 0x2545f491u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

void normalize(std::vector<float>& out, float peakWanted) {
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.0f)
        for (float& s : out) s *= peakWanted / peak;
}

// Short fades at both ends, so a sound starts and stops at zero.
void fadeEnds(std::vector<float>& out, int rate, float attack, float release) {
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float left = static_cast<float>(n - 1 - i) / static_cast<float>(rate);
        out[i] *= std::min({1.0f, t / attack, left / release});
    }
}

float midiHz(int note) {
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

}  // namespace

std::vector<float> synthesizeTap(int sampleRate) {
    const int rate = std::max(sampleRate, 8000);
    const size_t n = static_cast<size_t>(rate) * kTapMillis / 1000;
    std::vector<float> out(n, 0.0f);
    Noise noise;
    constexpr float base = 880.0f;  // A5
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = 0.7f * std::exp(-t / 0.012f) * std::sin(kTwoPi * base * t) +
                  0.3f * std::exp(-t / 0.006f) * std::sin(kTwoPi * base * 2.7f * t);
        if (t < 0.002f) s += 0.5f * noise.next() * (1.0f - t / 0.002f);
        out[i] = s;
    }
    fadeEnds(out, rate, 0.0005f, 0.005f);
    normalize(out, 0.35f);
    return out;
}

std::vector<float> synthesizeKnock(int sampleRate) {
    const int rate = std::max(sampleRate, 8000);
    const size_t n = static_cast<size_t>(rate) * kKnockMillis / 1000;
    std::vector<float> out(n, 0.0f);
    Noise noise;
    float phase = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float f = 380.0f + 140.0f * std::exp(-t / 0.015f);
        phase += kTwoPi * f / static_cast<float>(rate);
        float s = std::exp(-t / 0.025f) * std::sin(phase);
        s += 0.25f * std::exp(-t / 0.004f) * noise.next();
        out[i] = s;
    }
    fadeEnds(out, rate, 0.001f, 0.01f);
    normalize(out, 0.4f);
    return out;
}

std::vector<float> synthesizeMusic(int sampleRate) {
    const int rate = std::max(sampleRate, 8000);
    const size_t n = static_cast<size_t>(rate) * kMusicMillis / 1000;
    std::vector<float> out(n, 0.0f);
    const double beat = 0.6;  // 100 beats a minute
    // Adds a note at `start` seconds: partials (ratio, amplitude) under an attack and an exponential decay;
    // what runs past the loop's end wraps round to its start.
    auto note = [&](double start, float hz, float amplitude, float attack, float decay, float length,
                    std::initializer_list<std::pair<float, float>> partials) {
        const auto first = static_cast<size_t>(start * rate);
        const auto count = static_cast<size_t>(length * static_cast<float>(rate));
        for (size_t k = 0; k < count; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(rate);
            float env = amplitude * std::exp(-t / decay) * std::min(1.0f, t / attack);
            const float left = length - t;
            if (left < 0.05f) env *= left / 0.05f;
            float s = 0.0f;
            for (const auto& [ratio, a] : partials) s += a * std::sin(kTwoPi * hz * ratio * t);
            out[(first + k) % n] += env * s;
        }
    };
    // The chords, a bar each: C, A minor, F, G, twice (root notes in MIDI numbers, with their thirds and
    // fifths).
    constexpr int roots[] = {48, 45, 41, 43, 48, 45, 41, 43};
    constexpr bool minor[] = {false, true, false, false, false, true, false, false};
    // The melody, eighth notes over the pentatonic scale of C (MIDI numbers; 0 rests), eight to a bar.
    constexpr int melody[8][8] = {
        {72, 0, 76, 79, 0, 76, 74, 0}, {72, 0, 69, 72, 0, 76, 0, 0},  {69, 0, 72, 74, 0, 72, 69, 0},
        {67, 0, 71, 74, 0, 0, 79, 0},  {76, 0, 79, 81, 0, 79, 76, 0}, {74, 0, 72, 69, 0, 72, 0, 0},
        {69, 0, 72, 76, 0, 74, 72, 0}, {71, 0, 67, 74, 0, 0, 72, 0},
    };
    for (int bar = 0; bar < 8; ++bar) {
        const double at = bar * 4 * beat;
        const int root = roots[bar];
        const int third = root + (minor[bar] ? 3 : 4);
        // The pad: the chord an octave up, swelling in over the bar.
        for (int tone : {root + 12, third + 12, root + 19})
            note(at, midiHz(tone), 0.05f, 0.8f, 3.0f, 2.6f, {{1.0f, 1.0f}, {2.0f, 0.15f}});
        // The bass: the root on beats one and three.
        for (int b : {0, 2})
            note(at + b * beat, midiHz(root - 12), 0.32f, 0.01f, 0.5f, 1.1f, {{1.0f, 1.0f}, {2.0f, 0.2f}});
        // The melody, marimba-like.
        for (int e = 0; e < 8; ++e)
            if (melody[bar][e] != 0)
                note(at + e * beat * 0.5, midiHz(melody[bar][e]), 0.22f, 0.004f, 0.28f, 0.9f,
                     {{1.0f, 1.0f}, {4.0f, 0.12f}, {10.0f, 0.03f}});
    }
    normalize(out, 0.6f);
    return out;
}

Mixer::Mixer(int sampleRate)
    : m_rate(sampleRate),
      m_chime(synthesizeChime(sampleRate)),
      m_fanfare(synthesizeFanfare(sampleRate)),
      m_tap(synthesizeTap(sampleRate)),
      m_knock(synthesizeKnock(sampleRate)),
      m_music(synthesizeMusic(sampleRate)) {}

void Mixer::setMuted(bool muted) {
    m_muted = muted;
    if (muted)
        for (Voice& v : m_voices) v = Voice{};
}

void Mixer::play(SoundId id, float gain, float pitch) {
    const std::vector<float>* samples = nullptr;
    switch (id) {
        case SoundId::Chime:
            samples = &m_chime;
            break;
        case SoundId::Fanfare:
            samples = &m_fanfare;
            break;
        case SoundId::Tap:
            samples = &m_tap;
            break;
        case SoundId::Knock:
            samples = &m_knock;
            break;
    }
    if (m_muted || samples == nullptr || samples->empty()) return;
    // A free voice, else the one that started first.
    Voice* slot = &m_voices[0];
    for (Voice& v : m_voices) {
        if (v.samples == nullptr) {
            slot = &v;
            break;
        }
        if (v.started < slot->started) slot = &v;
    }
    *slot = Voice{samples, 0.0, std::clamp(static_cast<double>(pitch), 0.25, 4.0),
                  std::clamp(gain, 0.0f, 1.0f), ++m_started};
}

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + std::max(frames, 0), 0.0f);
    for (Voice& v : m_voices) {
        if (v.samples == nullptr) continue;
        // Played `step` samples per output sample (a higher pitch), between samples linearly.
        const std::vector<float>& src = *v.samples;
        const double last = static_cast<double>(src.size() - 1);
        for (int i = 0; i < frames && v.position <= last; ++i) {
            const auto at = static_cast<size_t>(v.position);
            const float frac = static_cast<float>(v.position - static_cast<double>(at));
            const float next = at + 1 < src.size() ? src[at + 1] : 0.0f;
            out[i] += (src[at] + (next - src[at]) * frac) * v.gain;
            v.position += v.step;
        }
        if (v.position > last) v = Voice{};
    }
    // The music: its level follows the wish (and the mute) over the fade time; silent, it does not advance.
    const float target = m_musicWanted && !m_muted ? 1.0f : 0.0f;
    const float step =
        1000.0f / (static_cast<float>(kMusicFadeMillis) * static_cast<float>(std::max(m_rate, 1)));
    if (!m_music.empty() && (m_musicLevel > 0.0f || target > 0.0f)) {
        for (int i = 0; i < frames; ++i) {
            m_musicLevel = target > m_musicLevel ? std::min(target, m_musicLevel + step)
                                                 : std::max(target, m_musicLevel - step);
            out[i] += m_music[m_musicAt] * m_musicLevel * kMusicGain;
            m_musicAt = (m_musicAt + 1) % m_music.size();
        }
    }
    for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::voicesPlaying() const {
    return static_cast<int>(
        std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.samples != nullptr; }));
}

AudioOutput::AudioOutput(bool headless) {
    if (headless) {
        renderLog(LogSeverity::Plain, "audio: off (headless)");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        renderLog(LogSeverity::Plain, std::string("audio: off (no output device: ") + SDL_GetError() + ")");
        return;
    }
    m_started = true;
    // A machine without a sound card lists no output device. Opening the default device there anyway
    // would make the system's sound library print its own errors on stderr.
    if (SDL_GetNumAudioDevices(0) == 0) {
        renderLog(LogSeverity::Plain, "audio: off (no output device)");
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The mixer is made before the device runs, at the rate the device settles on.
    m_mixer = std::make_unique<Mixer>(want.freq);
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        renderLog(LogSeverity::Plain, std::string("audio: off (no output device: ") + SDL_GetError() + ")");
        m_mixer.reset();
        return;
    }
    if (have.freq != want.freq) m_mixer = std::make_unique<Mixer>(have.freq);
    SDL_PauseAudioDevice(m_device, 0);
}

AudioOutput::~AudioOutput() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    if (m_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::callback(void* self, uint8_t* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    auto* samples = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(sizeof(float));
    if (out->m_mixer) {
        out->m_mixer->mix(samples, frames);
    } else {
        std::fill(samples, samples + frames, 0.0f);
    }
}

void AudioOutput::play(SoundId id, float gain, float pitch) {
    if (m_device == 0) return;
    SDL_LockAudioDevice(m_device);
    m_mixer->play(id, gain, pitch);
    SDL_UnlockAudioDevice(m_device);
}

void AudioOutput::setMusic(bool on) {
    if (m_device == 0) return;
    SDL_LockAudioDevice(m_device);
    m_mixer->setMusic(on);
    SDL_UnlockAudioDevice(m_device);
}

void AudioOutput::setMuted(bool muted) {
    if (m_device == 0) return;
    SDL_LockAudioDevice(m_device);
    m_mixer->setMuted(muted);
    SDL_UnlockAudioDevice(m_device);
}

int AudioOutput::voicesPlaying() const {
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    const int n = m_mixer->voicesPlaying();
    SDL_UnlockAudioDevice(m_device);
    return n;
}

}  // namespace tavo::platform::render
