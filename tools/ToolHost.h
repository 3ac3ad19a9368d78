#pragma once
// The desktop host of a tavo command: this game's id and version, the assets found as the game finds them
// (or --assets), the data folder (--data-dir, else the game's), the --lang override. Prints why on stderr
// ("tavo <command>: ...") and answers null when the host cannot be built.

#include <memory>
#include <string>

#include "TavoCommands.h"
#include "tavo/desktop.h"

namespace ringroll::tavo_cli {

std::unique_ptr<tavo::DesktopHost> openHost(const CommonOptions& common, platform::Log& log,
                                            const std::string& command);

}  // namespace ringroll::tavo_cli
