#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/RenderTestSupport.h"
#include "tavo/render/Audio.h"

namespace rendertest {
namespace {

TEST(Chime, IsAudibleBoundedAndStartsAndEndsQuietly) {
    for (int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const std::vector<float> s = synthesizeChime(rate);
        ASSERT_EQ(s.size(), static_cast<size_t>(rate) * kChimeMillis / 1000);
        float peak = 0.0f;
        double energy = 0.0;
        for (float v : s) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
            energy += static_cast<double>(v) * v;
        }
        EXPECT_NEAR(peak, kChimePeak, 1e-4f);
        EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 0.05);
        EXPECT_LT(std::abs(s.front()), 0.01f);  // no click at the start
        EXPECT_LT(std::abs(s.back()), 1e-3f);   // nor at the end
        // It decays: the last tenth is far quieter than the first.
        float early = 0.0f, late = 0.0f;
        for (size_t i = 0; i < s.size() / 10; ++i) {
            early = std::max(early, std::abs(s[i]));
            late = std::max(late, std::abs(s[s.size() - 1 - i]));
        }
        EXPECT_LT(late, early * 0.1f);
    }
}

// A sound at a higher pitch runs faster (an octave up: half as long); the fanfare is bounded like the chime.
TEST(Mixer, APitchedVoiceLastsInProportionAndTheFanfareIsBounded) {
    const int rate = 48000;
    for (const float pitch : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(pitch);
        Mixer mixer(rate);
        mixer.play(SoundId::Chime, 1.0f, pitch);
        std::vector<float> out(64);
        int frames = 0;
        while (mixer.voicesPlaying() > 0 && frames < rate * 4) {
            mixer.mix(out.data(), 64);
            frames += 64;
        }
        const int expected = static_cast<int>(rate * kChimeMillis / 1000 / pitch);
        EXPECT_NEAR(frames, expected, 65);
    }
    const std::vector<float> fanfare = synthesizeFanfare(rate);
    EXPECT_EQ(fanfare.size(), static_cast<size_t>(rate * kFanfareMillis / 1000));
    float peak = 0.0f;
    for (float s : fanfare) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, kChimePeak, 1e-4f);
    EXPECT_EQ(fanfare.back(), 0.0f);
}

TEST(Mixer, SumsVoicesClampsAndFreesFinishedOnes) {
    Mixer mixer(48000);
    const std::vector<float> chime = synthesizeChime(48000);
    std::vector<float> out(256);

    mixer.mix(out.data(), 256);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);

    mixer.play(SoundId::Chime);
    mixer.mix(out.data(), 256);
    for (size_t i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(out[i], chime[i]);

    mixer.play(SoundId::Chime, 0.5f);  // starts 256 samples later than the first
    mixer.mix(out.data(), 256);
    for (size_t i = 0; i < 256; ++i) ASSERT_NEAR(out[i], chime[256 + i] + 0.5f * chime[i], 1e-6f);

    // Eight chimes at once would reach 4.0 at their peak: the sum is clamped.
    for (int i = 0; i < 12; ++i) mixer.play(SoundId::Chime);
    EXPECT_EQ(mixer.voicesPlaying(), Mixer::kMaxVoices);
    float peak = 0.0f;
    for (size_t done = 0; done < chime.size(); done += 256) {
        mixer.mix(out.data(), 256);
        for (float v : out) peak = std::max(peak, std::abs(v));
    }
    EXPECT_FLOAT_EQ(peak, 1.0f);
    mixer.mix(out.data(), 256);
    EXPECT_EQ(mixer.voicesPlaying(), 0);
}

using AudioTest = RenderTest;

TEST_F(AudioTest, HeadlessIsSilentWithOnePlainLine) {
    AudioOutput audio(true);
    EXPECT_FALSE(audio.enabled());
    audio.play(SoundId::Chime);
    EXPECT_EQ(audio.voicesPlaying(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              (testsupport::LogLine{tavo::platform::LogSeverity::Plain, "audio: off (headless)"}));
}

TEST_F(AudioTest, NoUsableDeviceIsSilentWithOnePlainLine) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioOutput audio(false);
    EXPECT_FALSE(audio.enabled());
    audio.play(SoundId::Chime);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].severity, tavo::platform::LogSeverity::Plain);
    EXPECT_EQ(log.lines()[0].text.rfind("audio: off (no output device: ", 0), 0u) << log.lines()[0].text;
}

TEST_F(AudioTest, DeviceOpensAndPlaysTheChime) {
    AudioOutput audio(false);  // SDL's dummy driver: a device without a sound card
    ASSERT_TRUE(audio.enabled());
    audio.play(SoundId::Chime);  // mixed on the device's own thread from here on
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace rendertest
