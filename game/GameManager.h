#pragma once
// The game scene's play loop: `GameManager` runs one level, `Collector` counts the rings that reach the
// collecting trigger zone, `ChangeMaterial` gives a decorative object a random material.
//
// A level, from set-up to the completion panel:
//   set-up (start):  CurrentLevel = stored "Level" (default 0); the level body is built from its template;
//                    the completion panel is hidden; TotalRing = active objects tagged "Ring" minus one;
//                    texts "0/<TotalRing>", "<level> <CurrentLevel + 1>" and the panel's captions are set;
//                    the SDK hears levelStart(level "<CurrentLevel>", levelNum CurrentLevel, user level "0").
//   win check (every frame): RingLeft >= TotalRing starts `LevelCompleted` once.
//   LevelCompleted:  WinExplosion1 and WinSound play, "Level" = CurrentLevel + 1 is stored, 2 seconds
//                    pass; then the level body is hidden, WinExplosion2 plays, the panel shows and the SDK
//                    hears levelSuccess (no duration: measured by the SDK; ifShowAd true). The first time
//                    the last template is won, the "every level cleared" screen (AllCleared) shows over
//                    the panel; the stored "AllCleared" = 1 keeps it from showing again.
//   RestartLevel:    the body is destroyed and built again from its template, RingLeft = 0; the SDK hears
//                    nothing (a restart is the same level, already started).
// The 2 seconds count from the frame in which the win check saw the win.
// The scene data supplies one object tagged "Ring" besides the level's rings (the ring icon beside the
// counter), so TotalRing is the number of real rings and the level is won when its last real ring is in.
// Rings that arrive during the 2-second pause still count ("6/5").
//
// After the last template. The stored "Level" keeps growing by one per win, and so do the indicator
// ("Level 17") and the level number the SDK hears; the templates repeat from the first: the template played
// is GameLevels[CurrentLevel mod GameLevels.size()], so no index ever reaches past the list.
//
// Stored values that cannot come from play are made safe: a negative stored "Level", or one stored as a
// text, is played as level 0 (with a warning line), and a win at the largest 32-bit level stores that level
// again instead of wrapping to a negative one. With no templates at all, set-up logs an error and builds no
// body.
//
// Level files. GameLevels names the level templates; each file is read and checked when its level is
// played, not when the scene loads, so one missing or broken file costs only its own level. A level whose
// template cannot be built is skipped: an error line names it and why, `Notice` names every level skipped
// ("levelskipped", or "levelsskipped" with two levels or a range) for a few seconds, and the next level is
// played in its place (CurrentLevel is that level, as if the broken one had been won). When no template of
// the list can be built, nothing is played, won, reported to the SDK or stored: the notice ("nolevels")
// stays, the counter and the in-level buttons do nothing.
//
// The in-level buttons (LevelButtons: Restart, Hint) are turned off (not interactable) when the win
// sequence starts: a won level has nothing to restart and no hint to pay for. A restart also empties the
// collector's tray and starts its chime from the first pitch again.
//
// The win's rating. The level's time runs from its set-up (or its latest restart) to the frame the win
// check sees the win; Progress::rate gives one to three stars against the level's par (`ParSeconds`, one a
// template, DEFAULT_PAR_SECONDS where the list has none) and Progress::record keeps the best in the
// store (Progress.h) with the stored "Level". The completion panel shows the level ("<level> <n>" in
// `WinLevel`), the stars earned this time (`WinStars`: three text widgets, the earned ones in
// STAR_COLOR, the rest in STAR_OFF_COLOR) and the time ("wintime", minutes and seconds, in `WinTime`).
//
// A store that cannot write (a full disk) refuses the win's "Level": the run keeps its progress in memory
// (storedLevel), Continue goes on to the next level, and the notice says that progress cannot be saved
// ("nosave") over the completion panel.
//
// Registration (GameManager::instance): a manager that finds no live manager registered registers itself;
// one that finds another destroys its own scene object. The registration ends with the manager's object.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/Ref.h"
#include "tavo/platform/engine/SceneValue.h"

namespace tavo::platform {
class SceneLibrary;
}

namespace game {

class GameManager : public tavo::platform::Behaviour {
  public:
    static constexpr const char* LEVEL_KEY = "Level";
    static constexpr const char* RING_TAG = "Ring";
    static constexpr const char* LEVEL_TAG = "Level";
    static constexpr const char* GAME_SCENE = "Game";
    static constexpr const char* MENU_SCENE = "Menu";
    static constexpr double WIN_PAUSE_SECONDS = 2.0;

    // The registered live manager; null when none is.
    static GameManager* instance;

    int TotalRing = 0;
    int RingLeft = 0;  // rings collected so far (counts up)
    tavo::platform::Ref<tavo::platform::TextWidget> RingCounter;
    tavo::platform::Ref<tavo::platform::ParticleEmitter> WinExplosion1;
    tavo::platform::Ref<tavo::platform::ParticleEmitter> WinExplosion2;
    tavo::platform::SceneObject GameComplete;
    bool GameWin = false;
    tavo::platform::SceneObject Level;
    std::vector<std::string> GameLevels;  // template names ("levels/Level01"), read when played
    int CurrentLevel = 0;
    tavo::platform::Ref<tavo::platform::TextWidget> LevelIndicator;
    tavo::platform::Ref<tavo::platform::TextWidget> m_wintitle;
    tavo::platform::Ref<tavo::platform::TextWidget> m_home;
    tavo::platform::Ref<tavo::platform::TextWidget> m_continue;
    tavo::platform::Ref<tavo::platform::TextWidget>
        Notice;  // a message on screen (a level skipped); may be none
    static constexpr double NOTICE_SECONDS = 4.0;
    tavo::platform::Ref<tavo::platform::SoundSource> WinSound;  // played with WinExplosion1; may be none
    tavo::platform::SceneObject AllCleared;  // the one-time "every level cleared" screen; may be none
    static constexpr const char* ALL_CLEARED_KEY = "AllCleared";
    // The in-level buttons (Restart, Hint): pressable while the level is played, off once it is won (and
    // when no level could be built).
    std::vector<tavo::platform::SceneObject> LevelButtons;
    tavo::platform::SceneObject RingCollector;  // the object with the Collector; a restart empties its tray
    std::vector<float> ParSeconds;              // three stars within this time, per template
    static constexpr float DEFAULT_PAR_SECONDS = 30.0f;
    tavo::platform::Ref<tavo::platform::TextWidget> WinLevel;
    std::vector<tavo::platform::SceneObject> WinStars;
    tavo::platform::Ref<tavo::platform::TextWidget> WinTime;
    static constexpr tavo::platform::Color STAR_COLOR{1.0f, 0.835f, 0.31f, 1.0f};
    static constexpr tavo::platform::Color STAR_OFF_COLOR{0.23f, 0.29f, 0.36f, 1.0f};

    ~GameManager() override;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void UpdateScore();
    void ReloadLevel();
    void LoadMenu();
    // Builds the level in play afresh, in place (its body, rings and counter back to the start); reports
    // nothing to the SDK (the level's start was reported at set-up). Ignored once the level is won.
    void RestartLevel();
    // Whether a level body was built (false: no template of the list could be).
    bool playable() const { return m_playable; }
    // The won level's time (seconds) and stars; 0 before the win.
    double winSeconds() const { return m_winSeconds; }
    int winStars() const { return m_winStars; }
    // The par of a level (its template's entry of ParSeconds, else DEFAULT_PAR_SECONDS).
    float parSeconds(int level) const;
    // "m:ss" for a time in seconds (whole seconds, rounded down).
    static std::string clockText(double seconds);
    // Hides the "every level cleared" screen.
    void CloseAllCleared();
    tavo::platform::FrameSequence LevelCompleted();

    // The template index a level plays: the level modulo the number of templates (0 when there are none).
    static std::size_t templateIndex(int level, std::size_t templateCount);
    // The stored level to play next: "Level", 0 when absent; 0 with a warning line when it is negative or
    // not an integer.
    // Progress that the store refused (a full disk) is kept for the rest of the run: the level to play
    // next is then the higher of the stored one and the one won in memory.
    static int storedLevel(bool warn);
    // Forgets the progress kept in memory (a run that starts clean: tests, the level report).
    static void forgetUnsavedProgress();
    // The first level from `from` on whose template loads from `library` (the level the game scene will
    // play); `from` when none does.
    static int firstLoadable(tavo::platform::SceneLibrary* library, const std::vector<std::string>& levels,
                             int from);

    // Where a stored value reaches lasting storage only some time after the write (the browser's
    // IndexedDB), the entry point installs a flush: it starts writing what was stored so far and answers a
    // test of whether that has landed. The win sequence flushes right after storing the next level, and the
    // completion panel waits for the test (a frame at a time, at most DURABLE_WAIT_SECONDS), so that a page
    // closed once the panel shows keeps the win. Without one (the desktop's store is durable at its
    // commit), nothing waits.
    using StoreFlush = std::function<std::function<bool()>()>;
    static void setStoreFlush(StoreFlush flush);
    static constexpr double DURABLE_WAIT_SECONDS = 3.0;

  private:
    // Builds the body of CurrentLevel, skipping levels whose template cannot be built; false when none can.
    bool buildLevel();
    void setLevelButtons(bool on);
    // The notice for the levels first..last (zero-based, consecutive) skipped: each of them named.
    static std::string skippedText(int first, int last);
    void showNotice(const std::string& text);
    tavo::platform::FrameSequence HideNotice(double seconds);
    void refreshCounter();
    void unregister();

    bool m_playable = false;
    double m_startedAt = 0.0;
    double m_winSeconds = 0.0;
    int m_winStars = 0;
    static std::optional<int> s_unsavedLevel;
    static StoreFlush s_flush;
};

class Collector : public tavo::platform::Behaviour {
  public:
    tavo::platform::Ref<tavo::platform::SoundSource> audioSource;
    // Feedback (scene data, all optional): the objects whose Pulse beats for each ring (the counter, its
    // icon); how much higher each ring's chime sounds than the one before (a factor; 1.0595 is a semitone,
    // at most an octave above the first); the tray where collected rings stay in sight (first slot's
    // world position, slots per row, spacing, and the pictures' scale).
    std::vector<tavo::platform::SceneObject> Pulses;
    float PitchStep = 1.0595f;
    tavo::platform::Vec3 TrayOrigin{-0.5f, -4.9f, 0.0f};
    int TrayColumns = 5;
    float TraySpacing = 0.25f;
    float TrayScale = 0.6f;

    // A ring that enters is played for, destroyed and counted by the registered manager (not counted when
    // none is registered); anything else is ignored. Its picture drops into the tray, the chime of the n-th
    // ring is PitchStep^(n-1) higher than the first's, and the Pulses beat.
    void onTriggerEnter(tavo::platform::SceneObject other) override;
    int collected() const { return m_collected; }
    // Empties the tray and starts the count (and the chime's pitch) again, as for a fresh level.
    void Reset();

  private:
    void leavePicture(tavo::platform::SceneObject ring);
    int m_collected = 0;
    std::vector<tavo::platform::SceneObject> m_pictures;
};

class ChangeMaterial : public tavo::platform::Behaviour {
  public:
    std::vector<tavo::platform::Material> materials;

    // Picks materials[i] for the object's shape, i uniform below the count. Without materials or without a
    // shape it logs a warning and changes nothing.
    void start() override;
};

}  // namespace game
