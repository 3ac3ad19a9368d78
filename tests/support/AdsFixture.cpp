#include "support/AdsFixture.h"

namespace testsupport {

namespace {

platform::AdNetworks* installAds(platform::AdNetworks* networks) {
    platform::Services s = platform::services();
    platform::AdNetworks* previous = s.ads;
    s.ads = networks;
    platform::install(s);
    return previous;
}

}  // namespace

InstalledAds::InstalledAds() {
    m_previous = installAds(&m_networks);
}

InstalledAds::InstalledAds(const platform::SandboxSettings& settings) : m_networks(settings) {
    m_previous = installAds(&m_networks);
}

InstalledAds::~InstalledAds() {
    if (platform::services().ads == &m_networks) installAds(m_previous);
}

}  // namespace testsupport
