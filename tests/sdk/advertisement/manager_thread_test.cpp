// The ad manager is main-thread only, as the whole SDK: no lock, and a debug build stops when the instance
// is asked for from a thread other than the one that asked first.

#include <gtest/gtest.h>

#include <thread>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertManager.h"

using tavo::AdvertManager;
using namespace testsupport;

namespace {

class ManagerThread : public MediationFixture {};

const char* RULE = "the SDK is main-thread only: AdvertManager::";

}  // namespace

TEST_F(ManagerThread, AskingFromAnotherThreadStopsADebugBuild) {
    AdvertManager* manager = start(adConfig({}));
    ASSERT_NE(manager, nullptr);
    EXPECT_DEBUG_DEATH(std::thread([] { AdvertManager::Instance(); }).join(),
                       std::string(RULE) + "Instance called from another thread");
    EXPECT_DEBUG_DEATH(std::thread([] { AdvertManager::getInstance("app", "desc", false); }).join(),
                       std::string(RULE) + "getInstance called from another thread");
    EXPECT_EQ(AdvertManager::Instance(), manager);  // the main thread still may
}

// A host that runs the SDK more than once may begin a run on another thread: after a reset the thread that
// asks first is the run's main thread.
TEST_F(ManagerThread, AResetForgetsTheMainThread) {
    ASSERT_NE(start(adConfig({})), nullptr);
    tavo::resetSdk();
    AdvertManager* other = nullptr;
    std::thread([&other] { other = AdvertManager::getInstance("app", "desc", false); }).join();
    EXPECT_NE(other, nullptr);
    tavo::resetSdk();  // that run ends
    EXPECT_NE(start(adConfig({})), nullptr);
}
