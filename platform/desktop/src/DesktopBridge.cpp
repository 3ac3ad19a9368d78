#include "tavo/desktop/DesktopBridge.h"

namespace tavo::platform {
namespace {

class UnknownClass : public NativeClass {
  public:
    UnknownClass(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view method, const NativeArgs&) override {
        m_log.write(LogSeverity::Error,
                    "native bridge: no class " + m_name + " for the call of " + std::string(method));
    }

  private:
    std::string m_name;
    Log& m_log;
};

}  // namespace

void DesktopBridge::registerClass(std::shared_ptr<NativeClass> nativeClass) {
    const std::string name = nativeClass->name();
    m_classes[name] = std::move(nativeClass);
}

std::shared_ptr<NativeClass> DesktopBridge::findClass(std::string_view fullName) {
    if (auto it = m_classes.find(fullName); it != m_classes.end()) return it->second;
    return std::make_shared<UnknownClass>(std::string(fullName), m_log);
}

}  // namespace tavo::platform
