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

Mixer::Mixer(int sampleRate)
    : m_rate(sampleRate), m_chime(synthesizeChime(sampleRate)), m_fanfare(synthesizeFanfare(sampleRate)) {}

void Mixer::play(SoundId id, float gain, float pitch) {
    const std::vector<float>* samples = nullptr;
    switch (id) {
        case SoundId::Chime:
            samples = &m_chime;
            break;
        case SoundId::Fanfare:
            samples = &m_fanfare;
            break;
    }
    if (samples == nullptr || samples->empty()) return;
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

int AudioOutput::voicesPlaying() const {
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    const int n = m_mixer->voicesPlaying();
    SDL_UnlockAudioDevice(m_device);
    return n;
}

}  // namespace tavo::platform::render
