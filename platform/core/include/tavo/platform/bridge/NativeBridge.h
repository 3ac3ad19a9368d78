#pragma once
// The bridge to native classes: call a static method of a class named by its full name with an array of
// arguments (null, strings, 32-bit integers). No result comes back. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#pragma GCC visibility push(default)

namespace tavo::platform {

using NativeArg = std::variant<std::monostate, std::string, int32_t>;
using NativeArgs = std::vector<NativeArg>;

class NativeClass {
  public:
    virtual ~NativeClass() = default;
    virtual const std::string& name() const = 0;
    virtual void callStatic(std::string_view method, const NativeArgs& args) = 0;
};

class NativeBridge {
  public:
    virtual ~NativeBridge() = default;
    // A handle to the class of that name. An unknown class still gives a handle; calls through it write an
    // error line and do nothing else.
    virtual std::shared_ptr<NativeClass> findClass(std::string_view fullName) = 0;
};

// The text of an argument list for log lines: null, "text" or 12, comma-separated.
std::string describeArgs(const NativeArgs& args);

}  // namespace tavo::platform

#pragma GCC visibility pop
