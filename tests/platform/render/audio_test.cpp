#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// The tap and the knock are short and bounded; the music loop joins its end to its start without a jump.
TEST(Sounds, TapKnockAndMusicAreBoundedAndTheLoopHasNoSeam) {
    const int rate = 48000;
    struct Case {
        const char* name;
        std::vector<float> samples;
        size_t length;
        float peak;
    };
    const Case cases[] = {
        {"tap", synthesizeTap(rate), static_cast<size_t>(rate) * kTapMillis / 1000, 0.35f},
        {"knock", synthesizeKnock(rate), static_cast<size_t>(rate) * kKnockMillis / 1000, 0.4f},
        {"music", synthesizeMusic(rate), static_cast<size_t>(rate) * kMusicMillis / 1000, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.samples.size(), c.length);
        float peak = 0.0f;
        float jump = 0.0f;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            ASSERT_TRUE(std::isfinite(c.samples[i]));
            peak = std::max(peak, std::abs(c.samples[i]));
            if (i > 0) jump = std::max(jump, std::abs(c.samples[i] - c.samples[i - 1]));
        }
        EXPECT_NEAR(peak, c.peak, 1e-4f);
        if (std::string(c.name) == "music") {
            // From the last sample to the first is a step like any other in the loop.
            EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), jump * 1.01f);
        } else {
            EXPECT_LT(std::abs(c.samples.back()), 1e-3f);
        }
    }
}

// The music fades in when wanted and out when muted; muted, a sound asked for is dropped.
TEST(Mixer, MusicFadesInAndOutAndMuteSilencesEverything) {
    const int rate = 48000;
    Mixer mixer(rate);
    std::vector<float> out(rate / 10);
    const auto energy = [&] {
        mixer.mix(out.data(), static_cast<int>(out.size()));
        double e = 0;
        for (float v : out) e += static_cast<double>(v) * v;
        return e;
    };
    EXPECT_EQ(energy(), 0.0) << "nothing asked for";
    mixer.setMusic(true);
    for (int i = 0; i < 7; ++i) energy();  // 0.7 s: past the fade
    EXPECT_FLOAT_EQ(mixer.musicLevel(), 1.0f);
    EXPECT_GT(energy(), 0.0);
    mixer.setMuted(true);
    mixer.play(SoundId::Tap);
    EXPECT_EQ(mixer.voicesPlaying(), 0) << "muted: the tap is dropped";
    for (int i = 0; i < 7; ++i) energy();
    EXPECT_FLOAT_EQ(mixer.musicLevel(), 0.0f);
    EXPECT_EQ(energy(), 0.0);
    mixer.setMuted(false);
    mixer.play(SoundId::Knock, 0.5f);
    EXPECT_EQ(mixer.voicesPlaying(), 1);
    EXPECT_GT(energy(), 0.0);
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
