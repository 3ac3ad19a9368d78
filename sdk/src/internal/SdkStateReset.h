#pragma once
// Puts every process-wide SDK state back to its initial values. For test fixtures only; not part of the
// SDK's interface to games.

namespace tavo {

struct SdkStateReset {
    static void resetAll();
};

}  // namespace tavo
