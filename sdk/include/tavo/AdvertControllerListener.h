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
    virtual void onAdRewarded(AdvertBaseController* controller, const tavo::platform::OptString& message) = 0;
    virtual void onAdError(AdvertBaseController* controller, const tavo::platform::OptString& error) = 0;
    virtual void onAdFinish(AdvertBaseController* controller) = 0;
    // The network refused or failed the show the controller had accepted: nothing reached the screen. The
    // default treats it as any other error.
    virtual void onAdShowFailed(AdvertBaseController* controller, const tavo::platform::OptString& error) {
        onAdError(controller, error);
    }
    // A banner is about to put itself on screen without being asked to show just now (its load completed
    // while a show was pending for it, `requested`, or it is a network's banner that shows itself once
    // loaded). Answers whether it may: the owner keeps at most one banner on screen. The default lets a
    // requested show through.
    virtual bool mayShowOnLoad(const AdvertBaseController* controller, bool requested) {
        (void)controller;
        return requested;
    }
};

}  // namespace tavo

#pragma GCC visibility pop
