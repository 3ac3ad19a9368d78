#pragma once
// The platform services the SDK and the game reach the outside through. A composition root (the game's
// main, the tavo tool, a test fixture) installs them once at start-up; everything runs on the main thread.

#include "tavo/platform/Clock.h"
#include "tavo/platform/Device.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Log.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class PreferenceStore;
class NativeBridge;
class SceneObjectDirectory;
class Scheduler;
class AdNetworks;
class WebClient;

struct Services {
    Log* log = nullptr;
    PreferenceStore* prefs = nullptr;
    Files* files = nullptr;
    Device* device = nullptr;
    Clock* clock = nullptr;
    NativeBridge* bridge = nullptr;
    SceneObjectDirectory* objects = nullptr;
    Scheduler* scheduler = nullptr;  // frame sequences
    AdNetworks* ads = nullptr;       // the ad networks' client libraries
    WebClient* web = nullptr;        // web requests; step() once per frame
};

// Replaces the installed services; answers the previous set so that a fixture can put it back.
Services install(const Services& services);
const Services& services();

// Accessors; each aborts with a clear message when its service was never installed.
Log& log();
PreferenceStore& prefs();
Files& files();
Device& device();
Clock& clock();
NativeBridge& bridge();
SceneObjectDirectory& objects();
Scheduler& scheduler();
AdNetworks& ads();
WebClient& web();

}  // namespace tavo::platform

#pragma GCC visibility pop
