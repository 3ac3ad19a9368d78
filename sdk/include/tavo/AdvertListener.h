#pragma once
// The game-facing ad callbacks. A placement reports its ad events to the listener the game gave it (or
// the one the facade found on the game's scene object); `type` is the placement's ad type code and
// `position` its name. The placement calls every callback but `onAdError`: a controller's error is logged
// and kept by the placement, it does not reach the game.
//
// Every callback has an empty default body, so a game overrides only the events it cares for.
//
// Lifetime: placements hold their listener by reference only. A listener is usually a behaviour of a scene
// object and may be destroyed while a placement still remembers it (a scene load); each listener therefore
// carries a liveness token, and a placement whose listener was destroyed simply calls no one. A copied
// listener gets a token of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertListener {
  public:
    AdvertListener() = default;
    AdvertListener(const AdvertListener&) : m_alive(std::make_shared<char>(0)) {}
    AdvertListener& operator=(const AdvertListener&) { return *this; }
    virtual ~AdvertListener() = default;

    virtual void onAdLoaded(int32_t /*type*/, const std::string& /*position*/) {}
    virtual void onAdShowed(int32_t /*type*/, const std::string& /*position*/) {}
    virtual void onAdClicked(int32_t /*type*/, const std::string& /*position*/) {}
    virtual void onAdRewarded(int32_t /*type*/, const std::string& /*position*/) {}
    virtual void onAdError(int32_t /*type*/, const std::string& /*position*/,
                           const tavo::platform::OptString& /*error*/) {}
    virtual void onAdFinished(int32_t /*type*/, const std::string& /*position*/) {}

    // Expires when this listener is destroyed.
    std::weak_ptr<const void> lifetimeToken() const { return m_alive; }

  private:
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};

// A reference to a listener that reads as null once the listener is gone.
class AdvertListenerRef {
  public:
    AdvertListenerRef() = default;
    explicit AdvertListenerRef(AdvertListener* listener)
        : m_listener(listener),
          m_token(listener != nullptr ? listener->lifetimeToken() : std::weak_ptr<const void>{}) {}

    // The listener while it lives; null when none was set or it was destroyed.
    AdvertListener* get() const { return m_token.expired() ? nullptr : m_listener; }

  private:
    AdvertListener* m_listener = nullptr;
    std::weak_ptr<const void> m_token;
};

}  // namespace tavo

#pragma GCC visibility pop
