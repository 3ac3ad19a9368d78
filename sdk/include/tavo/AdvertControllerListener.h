#pragma once
// What a controller reports to its owner. `AdvertPlacement` is the only implementer: each placement hands
// itself to its controllers as their listener. Controllers are owned by their placement, so the reference
// a controller keeps never outlives the listener.

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertBaseController;

class AdvertControllerListener {
  public:
    virtual ~AdvertControllerListener() = default;

    virtual void onAdLoaded(AdvertBaseController* controller) = 0;
    virtual void onAdShowed(AdvertBaseController* controller) = 0;
    virtual void onAdClicked(AdvertBaseController* controller) = 0;
    virtual void onAdRewarded(AdvertBaseController* controller, const platform::OptString& message) = 0;
    virtual void onAdError(AdvertBaseController* controller, const platform::OptString& error) = 0;
    virtual void onAdFinish(AdvertBaseController* controller) = 0;
};

}  // namespace tavo

#pragma GCC visibility pop
