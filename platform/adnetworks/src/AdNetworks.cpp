#include "tavo/adnetworks/AdNetworks.h"

#include "AdHub.h"

namespace tavo::platform {

AdNetworks::AdNetworks()
    : m_hub(std::make_shared<detail::AdHub>(false, SandboxSettings{})),
      m_admob(std::make_unique<AdmobClient>(m_hub)),
      m_topOn(std::make_unique<TopOnClient>(m_hub)),
      m_unityAds(std::make_unique<UnityAdsClient>(m_hub)) {}

AdNetworks::AdNetworks(const SandboxSettings& settings)
    : m_hub(std::make_shared<detail::AdHub>(true, settings)),
      m_admob(std::make_unique<AdmobClient>(m_hub)),
      m_topOn(std::make_unique<TopOnClient>(m_hub)),
      m_unityAds(std::make_unique<UnityAdsClient>(m_hub)) {}

AdNetworks::~AdNetworks() {
    // Nothing queued may run once the clients are gone; presentations still held answer false from now on.
    m_hub->shutdown();
}

bool AdNetworks::sandbox() const {
    return m_hub->sandbox();
}
const SandboxSettings& AdNetworks::settings() const {
    return m_hub->settings();
}
AdmobClient& AdNetworks::admob() {
    return *m_admob;
}
TopOnClient& AdNetworks::topOn() {
    return *m_topOn;
}
UnityAdsClient& AdNetworks::unityAds() {
    return *m_unityAds;
}
void AdNetworks::setPresenter(AdPresenter* presenter) {
    m_hub->setPresenter(presenter);
}
AdPresenter& AdNetworks::presenter() {
    return m_hub->presenter();
}
void AdNetworks::setLogging(bool enabled) {
    m_hub->setLogging(enabled);
}
bool AdNetworks::logging() const {
    return m_hub->logging();
}
void AdNetworks::deliverPending() {
    m_hub->deliverPending();
}
std::size_t AdNetworks::pendingEvents() const {
    return m_hub->pending();
}
std::optional<std::int64_t> AdNetworks::nextOutcomeTicks() const {
    return m_hub->nextDue();
}

void AdNetworks::setForeground(bool foreground) {
    m_hub->setForeground(foreground);
}
bool AdNetworks::foreground() const {
    return m_hub->foreground();
}
void AdNetworks::endApplication() {
    m_hub->endApplication();
}
bool AdNetworks::running() const {
    return m_hub->open();
}
int AdNetworks::fullScreenOnScreen() const {
    return m_hub->fullScreenOnScreen();
}
AdImpressionTotals AdNetworks::impressions(AdNetwork network) const {
    return m_hub->totals(network);
}

void AdNetworks::clearCalls() {
    m_admob->calls().clear();
    m_topOn->calls().clear();
    m_unityAds->calls().clear();
}

}  // namespace tavo::platform
