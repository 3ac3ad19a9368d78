#include "tavo/SdkRuntime.h"

#include <stdexcept>

#include "internal/SdkStateReset.h"

namespace tavo {
namespace {

SdkRuntime* g_current = nullptr;

}  // namespace

SdkRuntime::SdkRuntime(const tavo::platform::Services& services) : m_services(services) {
    if (g_current != nullptr)
        throw std::logic_error(
            "the tavo SDK is already running in this process: end its host (destroy the tavo::DesktopHost) "
            "before starting another; one host at a time");
    g_current = this;
    m_previous = tavo::platform::install(m_services);
    SdkStateReset::resetAll();
}

SdkRuntime::~SdkRuntime() {
    SdkStateReset::resetAll();
    tavo::platform::install(m_previous);
    g_current = nullptr;
}

SdkRuntime* SdkRuntime::current() {
    return g_current;
}

void SdkRuntime::setServices(const tavo::platform::Services& services) {
    m_services = services;
    tavo::platform::install(m_services);
}

}  // namespace tavo
