#include "GameManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Feedback.h"
#include "GameLog.h"
#include "Progress.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace game {

using tavo::TAVOLocalization;
using tavo::TAVOManager;
using tavo::platform::LogSeverity;
using tavo::platform::SceneObject;

GameManager* GameManager::instance = nullptr;
std::optional<int> GameManager::s_unsavedLevel;
GameManager::StoreFlush GameManager::s_flush;

void GameManager::setStoreFlush(StoreFlush flush) {
    s_flush = std::move(flush);
}

namespace {

void setText(const tavo::platform::Ref<tavo::platform::TextWidget>& widget, const std::string& text) {
    if (tavo::platform::TextWidget* t = widget.get()) t->setText(text);
}

void play(const tavo::platform::Ref<tavo::platform::ParticleEmitter>& effect) {
    if (tavo::platform::ParticleEmitter* p = effect.get()) p->play();
}

// `text` with "{0}", "{1}", ... replaced by the values.
std::string fillIn(std::string text, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), values[i]);
    }
    return text;
}

bool isLive(const GameManager* manager) {
    return manager && manager->attached() && manager->world().alive(manager->sceneObject());
}

}  // namespace

std::size_t GameManager::templateIndex(int level, std::size_t templateCount) {
    if (templateCount == 0 || level < 0) return 0;
    return static_cast<std::size_t>(level) % templateCount;
}

GameManager::~GameManager() {
    unregister();
}

void GameManager::unregister() {
    if (instance == this) instance = nullptr;
}

void GameManager::onDestroy() {
    unregister();
}

void GameManager::awake() {
    if (!isLive(instance)) {
        instance = this;
    } else if (instance != this) {
        world().destroy(sceneObject());
    }
}

void GameManager::forgetUnsavedProgress() {
    s_unsavedLevel.reset();
}

int GameManager::storedLevel(bool warn) {
    tavo::platform::PreferenceStore& store = tavo::platform::prefs();
    const int stored = store.getInt(LEVEL_KEY, 0);
    // Progress won in this run that the store refused goes on from memory.
    const int level = s_unsavedLevel && *s_unsavedLevel > stored ? *s_unsavedLevel : stored;
    if (level < 0) {
        if (warn)
            gameLog(LogSeverity::Warning,
                    "GameManager: stored level " + std::to_string(level) + " is negative; playing level 0");
        return 0;
    }
    if (level == 0) {
        // A key holding a text reads as absent: say so rather than quietly starting over.
        const tavo::platform::OptString text = store.getString(LEVEL_KEY, std::nullopt);
        if (text && warn)
            gameLog(LogSeverity::Warning,
                    "GameManager: stored level \"" + *text + "\" is not an integer; playing level 0");
    }
    return level;
}

int GameManager::firstLoadable(tavo::platform::SceneLibrary* library, const std::vector<std::string>& levels,
                               int from) {
    if (!library || levels.empty() || from < 0) return from;
    int level = from;
    for (std::size_t tries = 0; tries < levels.size(); ++tries) {
        if (library->findTemplate(levels[templateIndex(level, levels.size())]).valid()) return level;
        if (level == std::numeric_limits<int>::max()) break;
        ++level;
    }
    return from;  // none loads: the game scene says so
}

bool GameManager::buildLevel() {
    if (GameLevels.empty()) {
        gameLog(LogSeverity::Error, "GameManager: no level templates; no level body is built");
        return false;
    }
    tavo::platform::SceneLibrary* library = world().library();
    for (std::size_t tries = 0; tries < GameLevels.size(); ++tries) {
        const std::string& name = GameLevels[templateIndex(CurrentLevel, GameLevels.size())];
        std::string error = "no scene library";
        const tavo::platform::Template level =
            library ? library->findTemplate(name, &error) : tavo::platform::Template{};
        if (level.valid() && !world().instantiate(level).isNull()) return true;
        gameLog(LogSeverity::Error, "GameManager: level " + std::to_string(std::int64_t{CurrentLevel} + 1) +
                                        " (\"" + name + "\") not loaded, skipped: " + error);
        if (CurrentLevel == std::numeric_limits<int>::max()) break;
        ++CurrentLevel;
    }
    return false;
}

void GameManager::showNotice(const std::string& text) {
    tavo::platform::TextWidget* t = Notice.get();
    if (!t) return;
    t->setText(text);
    world().setActive(Notice.object(), true);
}

tavo::platform::FrameSequence GameManager::HideNotice(double seconds) {
    co_await tavo::platform::waitSeconds(seconds);
    if (Notice.get()) world().setActive(Notice.object(), false);
}

std::string GameManager::skippedText(int first, int last) {
    const auto number = [](int level) { return std::to_string(std::int64_t{level} + 1); };
    if (first == last) return fillIn(TAVOLocalization::getString("levelskipped"), {number(first)});
    const std::string levels =
        last == first + 1 ? fillIn(TAVOLocalization::getString("leveltwo"), {number(first), number(last)})
                          : fillIn(TAVOLocalization::getString("levelrange"), {number(first), number(last)});
    return fillIn(TAVOLocalization::getString("levelsskipped"), {levels});
}

void GameManager::start() {
    // 1. The level to play.
    CurrentLevel = storedLevel(true);
    // 2. Its body, from the template the level maps to (a level that cannot be built is skipped).
    const int wanted = CurrentLevel;
    m_playable = buildLevel();
    if (!m_playable) {
        // Nothing could be built: nothing is played, won, reported or stored, and the notice stays.
        CurrentLevel = wanted;
        showNotice(TAVOLocalization::getString("nolevels"));
    } else if (CurrentLevel != wanted) {
        showNotice(skippedText(wanted, CurrentLevel - 1));
        run(HideNotice(NOTICE_SECONDS));
    } else if (Notice.get()) {
        world().setActive(Notice.object(), false);
    }
    // 3. - 4.
    world().setActive(GameComplete, false);
    GameWin = false;
    RingLeft = 0;
    // 5. The scene's ring icon is one of the tagged objects: the total is the level's own rings.
    TotalRing = static_cast<int>(world().findAllWithTag(RING_TAG).size()) - 1;
    // 6. - 9.
    Level = world().findWithTag(LEVEL_TAG);
    refreshCounter();
    setText(LevelIndicator,
            TAVOLocalization::getString("level") + " " + std::to_string(std::int64_t{CurrentLevel} + 1));
    setText(m_wintitle, TAVOLocalization::getString("wintitle"));
    setText(m_home, TAVOLocalization::getString("home"));
    setText(m_continue, TAVOLocalization::getString("continue"));
    setLevelButtons(m_playable);
    m_startedAt = world().time().time;
    // 10.
    if (m_playable)
        TAVOManager::levelStart(sceneObject(), std::to_string(CurrentLevel), CurrentLevel, std::string("0"));
}

void GameManager::setLevelButtons(bool on) {
    for (SceneObject o : LevelButtons)
        if (tavo::platform::Button* b = world().get<tavo::platform::Button>(o)) b->interactable = on;
}

void GameManager::update() {
    if (m_playable && RingLeft >= TotalRing && !GameWin) {
        GameWin = true;
        m_winSeconds = std::max(0.0, world().time().time - m_startedAt);
        run(LevelCompleted());
    }
}

float GameManager::parSeconds(int level) const {
    const std::size_t i = templateIndex(level, GameLevels.size());
    return i < ParSeconds.size() && ParSeconds[i] > 0.0f ? ParSeconds[i] : DEFAULT_PAR_SECONDS;
}

std::string GameManager::clockText(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
    const std::int64_t s = whole % 60;
    return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

tavo::platform::FrameSequence GameManager::LevelCompleted() {
    setLevelButtons(false);  // a won level has nothing to restart and no hint to pay for
    play(WinExplosion1);
    if (tavo::platform::SoundSource* s = WinSound.get()) s->play();
    // Stored before the pause: a run that ends during it still goes on with the next level.
    const int next = CurrentLevel < std::numeric_limits<int>::max() ? CurrentLevel + 1 : CurrentLevel;
    const bool saved = tavo::platform::prefs().setInt(LEVEL_KEY, next);
    if (!saved) {
        s_unsavedLevel = next;
        gameLog(LogSeverity::Error, "GameManager: level " + std::to_string(next) +
                                        " could not be stored; this run goes on from memory");
    } else if (s_unsavedLevel && *s_unsavedLevel <= next) {
        s_unsavedLevel.reset();
    }
    m_winStars = Progress::rate(m_winSeconds, parSeconds(CurrentLevel));
    Progress::record(CurrentLevel, m_winStars);
    setText(WinLevel,
            TAVOLocalization::getString("level") + " " + std::to_string(std::int64_t{CurrentLevel} + 1));
    for (std::size_t i = 0; i < WinStars.size(); ++i)
        if (tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(WinStars[i]))
            t->color = static_cast<int>(i) < m_winStars ? STAR_COLOR : STAR_OFF_COLOR;
    setText(WinTime, fillIn(TAVOLocalization::getString("wintime"), {clockText(m_winSeconds)}));
    const std::function<bool()> landed = saved && s_flush ? s_flush() : std::function<bool()>();
    co_await tavo::platform::waitSeconds(WIN_PAUSE_SECONDS);
    if (landed) {
        const double until = world().time().time + DURABLE_WAIT_SECONDS;
        co_await tavo::platform::waitUntil(
            [this, &landed, until] { return landed() || world().time().time >= until; });
    }
    world().setActive(Level, false);
    play(WinExplosion2);
    world().setActive(GameComplete, true);
    if (!saved) showNotice(TAVOLocalization::getString("nosave"));
    TAVOManager::levelSuccess(sceneObject(), std::to_string(CurrentLevel), CurrentLevel, std::nullopt,
                              std::string("0"), true);
    const bool last =
        !GameLevels.empty() && templateIndex(CurrentLevel, GameLevels.size()) + 1 == GameLevels.size();
    if (last && !AllCleared.isNull() && tavo::platform::prefs().getInt(ALL_CLEARED_KEY, 0) == 0) {
        tavo::platform::prefs().setInt(ALL_CLEARED_KEY, 1);
        world().setActive(AllCleared, true);
    }
}

void GameManager::CloseAllCleared() {
    if (!AllCleared.isNull()) world().setActive(AllCleared, false);
}

void GameManager::RestartLevel() {
    if (GameWin || !m_playable) return;
    if (!Level.isNull()) world().destroy(Level);
    RingLeft = 0;
    if (Collector* c = world().get<Collector>(RingCollector)) c->Reset();
    if (!buildLevel()) return;
    m_startedAt = world().time().time;  // a fresh try has a fresh clock
    // The old body leaves at the end of the frame: count what is not on its way out.
    int rings = 0;
    for (SceneObject o : world().findAllWithTag(RING_TAG)) rings += world().markedForDestroy(o) ? 0 : 1;
    TotalRing = rings - 1;
    Level = SceneObject{};
    for (SceneObject o : world().findAllWithTag(LEVEL_TAG))
        if (!world().markedForDestroy(o)) Level = o;
    refreshCounter();
}

void GameManager::UpdateScore() {
    ++RingLeft;
    refreshCounter();
}

void GameManager::refreshCounter() {
    setText(RingCounter, std::to_string(RingLeft) + "/" + std::to_string(TotalRing));
}

void GameManager::ReloadLevel() {
    world().loadScene(GAME_SCENE);
}

void GameManager::LoadMenu() {
    world().loadScene(MENU_SCENE);
}

void Collector::onTriggerEnter(SceneObject other) {
    tavo::platform::World& w = world();
    // A ring already collected (leaving at the end of the frame) is not counted twice.
    if (!w.alive(other) || w.tag(other) != GameManager::RING_TAG) return;
    if (tavo::platform::SoundSource* s = audioSource.get()) {
        s->pitch = std::min(2.0f, std::pow(std::max(PitchStep, 1.0f), static_cast<float>(m_collected)));
        s->play();
    }
    leavePicture(other);
    ++m_collected;
    w.destroy(other);
    if (isLive(GameManager::instance)) GameManager::instance->UpdateScore();
    for (SceneObject o : Pulses)
        if (Pulse* p = w.get<Pulse>(o)) p->Beat();
}

void Collector::Reset() {
    for (SceneObject picture : m_pictures)
        if (world().alive(picture)) world().destroy(picture);
    m_pictures.clear();
    m_collected = 0;
}

void Collector::leavePicture(SceneObject ring) {
    tavo::platform::World& w = world();
    const tavo::platform::Shape* shape = w.get<tavo::platform::Shape>(ring);
    if (!shape || TrayColumns <= 0) return;
    const SceneObject picture = w.create("CollectedRing");
    m_pictures.push_back(picture);
    if (tavo::platform::Shape* copy = w.add<tavo::platform::Shape>(picture))
        static_cast<tavo::platform::ShapeData&>(*copy) = *shape;
    // The ring's mark (its children's shapes) comes along, so the picture looks like the ring.
    for (SceneObject child : w.children(ring)) {
        const tavo::platform::Shape* s = w.get<tavo::platform::Shape>(child);
        if (!s) continue;
        const SceneObject part = w.create(w.name(child), picture);
        w.setLocalTransform(part, w.localTransform(child));
        if (tavo::platform::Shape* copy = w.add<tavo::platform::Shape>(part))
            static_cast<tavo::platform::ShapeData&>(*copy) = *s;
    }
    w.setLocalScale(picture, tavo::platform::Vec3{TrayScale, TrayScale, TrayScale});
    const int column = m_collected % TrayColumns;
    const int row = m_collected / TrayColumns;
    auto* drop = w.addBehaviour<CollectedRing>(picture);
    if (!drop) return;
    drop->From = w.worldPosition(ring);
    drop->Target = TrayOrigin + tavo::platform::Vec3{TraySpacing * static_cast<float>(column),
                                                     TraySpacing * 0.8f * static_cast<float>(row), 0.0f};
    w.setWorldPosition(picture, drop->From);
}

void ChangeMaterial::start() {
    tavo::platform::Shape* shape = world().get<tavo::platform::Shape>(sceneObject());
    if (materials.empty() || !shape) {
        gameLog(LogSeverity::Warning, "ChangeMaterial on \"" + world().path(sceneObject()) +
                                          "\": " + (materials.empty() ? "no materials" : "no shape") +
                                          "; the material is left as it is");
        return;
    }
    const int i = world().random().below(static_cast<int>(materials.size()));
    shape->material = materials[static_cast<std::size_t>(i)];
}

}  // namespace game
