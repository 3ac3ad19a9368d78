#pragma once
// The native bridge on the desktop: a registry of stand-in native classes by full name. A class that is not
// registered still gives a handle, whose calls write an error line and do nothing else.

#include <map>
#include <memory>
#include <string>

#include "tavo/platform/Log.h"
#include "tavo/platform/bridge/NativeBridge.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class DesktopBridge : public NativeBridge {
  public:
    explicit DesktopBridge(Log& log) : m_log(log) {}
    void registerClass(std::shared_ptr<NativeClass> nativeClass);
    std::shared_ptr<NativeClass> findClass(std::string_view fullName) override;

  private:
    Log& m_log;
    std::map<std::string, std::shared_ptr<NativeClass>, std::less<>> m_classes;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
