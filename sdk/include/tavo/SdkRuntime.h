#pragma once
// One run of the SDK: created by a platform host (tavo::DesktopHost, the browser's player, a phone's) once
// it has built the platform services, and ended with that host. While it lives it owns the run: the
// services it was given are the ones installed (tavo/platform/Services.h, through which every SDK class
// reaches the platform), and the process-wide state of the SDK's static classes (TAVOManager, TAVOReport,
// TAVOLocalization, TAVOSettings, the ad manager with its placements and controllers, ...) belongs to this
// run alone: every class starts from its initial values as the runtime begins, and is put back to them as
// it ends, while its services are still installed (the ad manager's controllers let go of their network
// objects then). The static facade keeps its names and calls; it answers for the runtime now running.
//
// One at a time: a second runtime while one lives is refused (std::logic_error, with a message that says
// so); after the first has ended, a second one starts a run as clean as the process's first. A host that
// plugs in:
//
//     tavo::platform::Services services;            // the host's own implementations, owned by the host
//     services.log = &m_log;                  // ... every slot the SDK uses
//     m_runtime = std::make_unique<tavo::SdkRuntime>(services);   // declared after the services: it
//     ...                                                          // ends before they go
//     tavo::TAVOManager::init();              // the game's start-up, as on every platform
//
// Main thread only; not copied or moved.

#include "tavo/platform/Services.h"

#pragma GCC visibility push(default)

namespace tavo {

class SdkRuntime {
  public:
    // Installs `services` and starts every SDK state afresh. Throws std::logic_error when another runtime
    // is running; nothing is changed then.
    explicit SdkRuntime(const tavo::platform::Services& services);
    // Puts every SDK state back to its start, then the services installed before this runtime.
    ~SdkRuntime();
    SdkRuntime(const SdkRuntime&) = delete;
    SdkRuntime& operator=(const SdkRuntime&) = delete;

    // The runtime now running, or null.
    static SdkRuntime* current();

    const tavo::platform::Services& services() const { return m_services; }
    // Installs another set of services for the rest of the run (a host's new web client, an engine's
    // world and scheduler). The SDK's state stays.
    void setServices(const tavo::platform::Services& services);

  private:
    tavo::platform::Services m_services;
    tavo::platform::Services m_previous;
};

}  // namespace tavo

#pragma GCC visibility pop
