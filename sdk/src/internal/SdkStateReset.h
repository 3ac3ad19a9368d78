#pragma once
// Puts every process-wide SDK state back to its initial values: the friend of the SDK's static classes
// behind the public tavo::resetSdk() (tavo/SdkReset.h). Each class keeps its state in one State and resets
// it as a whole (its private `resetState`); this calls them in the order that matters.

namespace tavo {

struct SdkStateReset {
    static void resetAll();
};

}  // namespace tavo
