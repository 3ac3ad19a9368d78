#pragma once
// Puts every piece of the SDK's process-wide state back to its start, as if the process had just begun:
// the ad manager with its placements and controllers is deleted, the game configuration, the level start
// times, the cooling table, the text tables and the settings are forgotten. For a host that runs the SDK
// more than once in one process (a simulator of application restarts, a level report, a test); a game never
// needs it. The platform services stay installed; call it between runs, never from inside an SDK callback.
// Main thread only.

#pragma GCC visibility push(default)

namespace tavo {

void resetSdk();

// One run's ownership of the SDK's process-wide state: `resetSdk` when the scope begins and again when it
// ends, so that nothing of an earlier run reaches this one and nothing of this one outlives it, also when the
// run ends early by a return or an exception.
//
// Begin it before the run sets anything in the SDK (a tavo::DesktopHost reads the settings as it is built)
// and end it while the services the run installed are still there: the ad manager's controllers let go of
// their network objects as the state goes. Where the run's services are built after the scope begins but
// must go after it ends, hold the scope in a std::optional and reset that first:
//
//     std::optional<tavo::SdkStateScope> sdk;
//     std::unique_ptr<tavo::DesktopHost> host;
//     sdk.emplace();
//     host = std::make_unique<tavo::DesktopHost>(options);
//     ...
//     sdk.reset();   // the SDK's state goes while the host's services are installed
//     host.reset();
//
// Main thread only; not copied or moved.
class SdkStateScope {
  public:
    SdkStateScope();
    ~SdkStateScope();
    SdkStateScope(const SdkStateScope&) = delete;
    SdkStateScope& operator=(const SdkStateScope&) = delete;
};

}  // namespace tavo

#pragma GCC visibility pop
