#include "Sound.h"

#include <optional>

#include "GameLog.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace game {

namespace {

// The choice of this run when the store could not keep it.
std::optional<bool> g_unsaved;

}  // namespace

bool SoundSwitch::muted() {
    if (g_unsaved) return *g_unsaved;
    if (!tavo::platform::services().prefs) return false;
    return tavo::platform::prefs().getInt(MUTED_KEY, 0) != 0;
}

bool SoundSwitch::setMuted(bool muted) {
    const bool saved = tavo::platform::prefs().setInt(MUTED_KEY, muted ? 1 : 0);
    if (saved) {
        g_unsaved.reset();
    } else {
        g_unsaved = muted;
        gameLog(tavo::platform::LogSeverity::Warning,
                "SoundSwitch: the sound choice could not be stored; it holds for this run");
    }
    return saved;
}

void SoundSwitch::start() {
    refresh();
}

void SoundSwitch::Toggle() {
    setMuted(!muted());
    refresh();
}

void SoundSwitch::refresh() {
    if (tavo::platform::TextWidget* t = Caption.get())
        t->setText(tavo::TAVOLocalization::getString(muted() ? "soundoff" : "soundon"));
}

}  // namespace game
