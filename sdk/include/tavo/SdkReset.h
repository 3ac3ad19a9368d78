#pragma once
// Puts every piece of the SDK's process-wide state back to its start, as if the process had just begun:
// the ad manager with its placements and controllers is deleted, the game configuration, the level start
// times, the cooling table, the text tables and the settings are forgotten. For a host that runs the SDK
// more than once in one process (a simulator of application restarts, a level report, a test); a game never
// needs it. The platform services stay installed; call it between runs, never from inside an SDK callback.
// Main thread only.

namespace tavo {

void resetSdk();

}  // namespace tavo
