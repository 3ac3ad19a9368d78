// Localization tables from arbitrary bytes: the SDK's table is the input, the game's a fixed small one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzServices.h"
#include "internal/SdkStateReset.h"
#include "tavo/TAVOLocalization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& s = fuzzing::services();
    tavo::SdkStateReset::resetAll();
    s.clear();
    s.files.resources["localizations/tavostring"] = std::string(reinterpret_cast<const char*>(data), size);
    s.files.resources["localizations/string"] = "level|Level|关卡\n";
    for (const char* id : {"level", "", "#", "a", "title", "\t"}) (void)tavo::TAVOLocalization::getString(id);
    // Look up the first field of the input too, so found rows are exercised.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)tavo::TAVOLocalization::getString(text.substr(0, text.find('|')));
    return 0;
}
