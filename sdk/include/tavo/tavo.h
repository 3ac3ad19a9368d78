#pragma once
// The tavo SDK's facade, all in one include:
//
//   TAVOManager       start-up, game configuration, the ad facade and the level calls, remote refresh
//   TAVOUtil          preferences, packaged files, device facts, web request helpers
//   TAVOReport        analytics events (EventParams: ordered parameters)
//   TAVOLocalization  English and Chinese texts
//   AdvertListener    the game-facing ad callbacks
//   AdvertManager     the mediation itself: placements, start-up ad sequences, networks and permissions
//   resetSdk          every process-wide state back to its start (hosts that run the SDK more than once);
//                     SdkStateScope: one run's own SDK state, reset as it begins and as it ends
//
// Text parameters are tavo::platform::OptString (std::optional<std::string>): pass a string literal, a
// std::string, or {} for null. A scene object parameter is a tavo::platform::SceneObject handle: {} for none.
// Everything runs on the main thread; no call throws. Failures are an error line ("TAVOMSG <tag> <text>")
// and a false or null answer. On the desktop, tavo::DesktopHost (tavo/desktop.h) installs the services the
// SDK runs on.

#include "tavo/AdvertDisplay.h"
#include "tavo/AdvertListener.h"
#include "tavo/AdvertManager.h"
#include "tavo/EventParams.h"
#include "tavo/SdkReset.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOUtil.h"
