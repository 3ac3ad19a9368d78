#pragma once
// The tavo SDK's facade, all in one include:
//
//   TAVOManager       start-up, game configuration, the ad facade and the level calls, remote refresh
//   TAVOUtil          preferences, packaged files, device facts, web request helpers
//   TAVOReport        analytics events (EventParams: ordered parameters)
//   TAVOLocalization  English and Chinese texts
//   AdvertListener    the game-facing ad callbacks
//   AdvertManager     the mediation itself: placements, start-up ad sequences, networks and permissions
//   SdkRuntime        one run of the SDK, created and ended by a platform host (tavo/SdkRuntime.h)
//
// Text parameters are tavo::platform::OptString (std::optional<std::string>): pass a string literal, a
// std::string, or {} for null. A scene object parameter is a tavo::platform::SceneObject handle: {} for none.
// Everything runs on the main thread; no call throws. Failures are an error line ("TAVOMSG <tag> <text>")
// and a false or null answer. On the desktop, tavo::DesktopHost (tavo/desktop.h) installs the services the
// SDK runs on and owns its run: destroying the host ends the run, and a new host starts a clean one.

#include "tavo/AdvertDisplay.h"
#include "tavo/AdvertListener.h"
#include "tavo/AdvertManager.h"
#include "tavo/EventParams.h"
#include "tavo/SdkRuntime.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOUtil.h"
