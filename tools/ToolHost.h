#pragma once
// The desktop host of a tavo command: this game's id and version, the assets found as the game finds them
// (or --assets), the data folder (--data-dir, else the game's), the --lang override. Prints why on stderr
// ("tavo <command>: ...") and answers null when the host cannot be built.

#include <functional>
#include <memory>
#include <string>

#include "TavoCommands.h"
#include "tavo/desktop.h"

namespace ringroll::tavo_cli {

// `adjust`, when given, changes the options before the host is built (a clock, the sandbox settings).
std::unique_ptr<tavo::DesktopHost> openHost(
    const CommonOptions& common, platform::Log& log, const std::string& command,
    const std::function<void(tavo::DesktopHostOptions&)>& adjust = {});

}  // namespace ringroll::tavo_cli
