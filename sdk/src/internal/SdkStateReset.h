#pragma once
// Puts every process-wide SDK state back to its initial values: the friend of the SDK's static classes that
// tavo::SdkRuntime calls as a run begins and as it ends. Each class keeps its state in one State and resets
// it as a whole (its private `resetState`); this calls them in the order that matters.
//
// For the project's own tests and benchmarks, which run the SDK on fake services without a runtime,
// `resetSdk` does the same and `SdkStateScope` does it as a scope begins and again as it ends. Call them
// between runs, never from inside an SDK callback, while the run's services are still installed. Main
// thread only.

namespace tavo {

struct SdkStateReset {
    static void resetAll();
};

void resetSdk();

class SdkStateScope {
  public:
    SdkStateScope();
    ~SdkStateScope();
    SdkStateScope(const SdkStateScope&) = delete;
    SdkStateScope& operator=(const SdkStateScope&) = delete;
};

}  // namespace tavo
