#include "tavo/render/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tavo/render/RenderLog.h"

namespace platform::render {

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

Mixer::Mixer(int sampleRate) : m_rate(sampleRate), m_chime(synthesizeChime(sampleRate)) {}

void Mixer::play(SoundId id, float gain) {
    const std::vector<float>* samples = nullptr;
    switch (id) {
        case SoundId::Chime:
            samples = &m_chime;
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
    *slot = Voice{samples, 0, std::clamp(gain, 0.0f, 1.0f), ++m_started};
}

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + std::max(frames, 0), 0.0f);
    for (Voice& v : m_voices) {
        if (v.samples == nullptr) continue;
        const size_t left = v.samples->size() - v.position;
        const size_t count = std::min(left, static_cast<size_t>(std::max(frames, 0)));
        const float* src = v.samples->data() + v.position;
        for (size_t i = 0; i < count; ++i) out[i] += src[i] * v.gain;
        v.position += count;
        if (v.position >= v.samples->size()) v = Voice{};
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

void AudioOutput::play(SoundId id, float gain) {
    if (m_device == 0) return;
    SDL_LockAudioDevice(m_device);
    m_mixer->play(id, gain);
    SDL_UnlockAudioDevice(m_device);
}

int AudioOutput::voicesPlaying() const {
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    const int n = m_mixer->voicesPlaying();
    SDL_UnlockAudioDevice(m_device);
    return n;
}

}  // namespace platform::render
