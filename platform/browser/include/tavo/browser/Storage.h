#pragma once
// Persistent files in the browser. The page's start-up script (js/tavo-page.js) mounts IndexedDB (IDBFS)
// at kPersistentDir and loads it before main() runs. Files there live in memory until they are synced
// back to IndexedDB; this module syncs:
// - after every SQLite commit: installSyncingSqlite() registers a SQLite file system that wraps the
//   default one and asks for a sync whenever a file is synced, written, truncated or deleted; the sync
//   runs once the current call has returned to the browser, i.e. after the commit is complete, and at most
//   one runs at a time (a request during a sync runs another after it);
// - when the page is hidden or closed (pagehide, visibilitychange to hidden), by the page script;
// - when asked (requestSync(): other files, such as the installation id).
// Main thread only.

namespace tavo::platform::browser {

inline constexpr const char* kPersistentDir = "/persistent";

// Registers the syncing SQLite file system as SQLite's default; call before any database opens. False
// when SQLite has no default file system to wrap.
bool installSyncingSqlite();
// Asks for a sync of the persistent folder to IndexedDB after the current call returns.
void requestSync();
// Syncs done so far (for the page's tests: window.tavoSyncs also counts them).
int syncsDone();

}  // namespace tavo::platform::browser
