#pragma once
// The tavo SDK's own version (not the version of a game built on it). The installed CMake package carries
// the same number: find_package(tavo 1.0 CONFIG REQUIRED) accepts any 1.x from 1.0 on.

#define TAVO_VERSION_MAJOR 1
#define TAVO_VERSION_MINOR 0
#define TAVO_VERSION_PATCH 0
#define TAVO_VERSION_STRING "1.0.0"

// One number that grows with each release, for preprocessor comparisons: 10203 for 1.2.3.
#define TAVO_VERSION (TAVO_VERSION_MAJOR * 10000 + TAVO_VERSION_MINOR * 100 + TAVO_VERSION_PATCH)
