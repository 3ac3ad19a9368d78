#pragma once
// How a store (SqlitePreferenceStore, EventStore) opens its file.

#pragma GCC visibility push(default)

namespace tavo::platform {

// To read and write it (the game), or only to inspect it (a command that only reads), which never creates,
// changes or moves the file.
enum class StoreAccess { ReadWrite, Inspect };

}  // namespace tavo::platform

#pragma GCC visibility pop
