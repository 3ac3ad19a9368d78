#include "tavo/platform/bridge/NativeBridge.h"

namespace tavo::platform {

std::string describeArgs(const NativeArgs& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        if (std::holds_alternative<std::monostate>(args[i]))
            out += "null";
        else if (const auto* s = std::get_if<std::string>(&args[i]))
            out += "\"" + *s + "\"";
        else
            out += std::to_string(std::get<int32_t>(args[i]));
    }
    return out;
}

}  // namespace tavo::platform
