#pragma once
// Puts every process-wide SDK state back to its initial values: the friend of the SDK's static classes
// behind the public tavo::resetSdk() (tavo/SdkReset.h).

namespace tavo {

struct SdkStateReset {
    static void resetAll();
};

}  // namespace tavo
