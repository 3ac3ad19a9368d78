#include "support/AdsFixture.h"

namespace testsupport {

namespace {

tavo::platform::AdNetworks* installAds(tavo::platform::AdNetworks* networks) {
    tavo::platform::Services s = tavo::platform::services();
    tavo::platform::AdNetworks* previous = s.ads;
    s.ads = networks;
    tavo::platform::install(s);
    return previous;
}

}  // namespace

InstalledAds::InstalledAds() {
    m_previous = installAds(&m_networks);
}

InstalledAds::InstalledAds(const tavo::platform::SandboxSettings& settings) : m_networks(settings) {
    m_previous = installAds(&m_networks);
}

InstalledAds::~InstalledAds() {
    if (tavo::platform::services().ads == &m_networks) installAds(m_previous);
}

}  // namespace testsupport
