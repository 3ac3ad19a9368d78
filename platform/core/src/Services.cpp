#include "tavo/platform/Services.h"

#include <cstdio>
#include <cstdlib>

namespace tavo::platform {
namespace {

Services g_services;

template <typename T>
T& require(T* service, const char* name) {
    if (service == nullptr) {
        std::fprintf(stderr, "fatal: platform service '%s' used before it was installed\n", name);
        std::abort();
    }
    return *service;
}

}  // namespace

Services install(const Services& services) {
    Services previous = g_services;
    g_services = services;
    return previous;
}

const Services& services() {
    return g_services;
}

Log& log() {
    return require(g_services.log, "log");
}
PreferenceStore& prefs() {
    return require(g_services.prefs, "preference store");
}
Files& files() {
    return require(g_services.files, "files");
}
Device& device() {
    return require(g_services.device, "device");
}
Clock& clock() {
    return require(g_services.clock, "clock");
}
NativeBridge& bridge() {
    return require(g_services.bridge, "native bridge");
}
Scheduler& scheduler() {
    return require(g_services.scheduler, "scheduler");
}
AdNetworks& ads() {
    return require(g_services.ads, "ad networks");
}
WebClient& web() {
    return require(g_services.web, "web client");
}
SceneObjectDirectory& objects() {
    return require(g_services.objects, "scene object directory");
}

}  // namespace tavo::platform
