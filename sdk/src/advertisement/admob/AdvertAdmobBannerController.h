#pragma once
// AdMob banner unit. Each load replaces the banner view: the previous view is destroyed, a new one is
// created at the bottom of the screen (standard banner size, horizontally centred) and loaded with an
// empty request. The unit is loaded while its view has loaded (and until `close` destroys it): a banner
// placement whose first unit is AdMob preloads and shows it like any other. `show` without a loaded view
// starts a load (unless one is under way), answers false and shows the view once it has loaded, unless
// `hide` or `close` come first. `hide` keeps the view, and `show` brings the same view back. The network's
// close event is passed on as finish info in the text form of its argument ("EventArgs"). In debug mode the
// network's public test unit is loaded. A view let go of from inside its own event (a listener that closes
// the banner as soon as it loaded) is ended at once and deleted after the event (AdmobAdSlot).

#include <memory>

#include "advertisement/admob/AdmobAdSlot.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/AdmobClient.h"

namespace tavo {

class AdvertAdmobBannerController : public AdvertBaseController {
  public:
    static constexpr const char* TAG = "AdmobBannerController";
    static constexpr const char* TESTID = "ca-app-pub-3940256099942544/6300978111";

    AdvertAdmobBannerController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertAdmobBannerController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;
    bool hide() override;

    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const tavo::platform::AdmobAdError& args);
    void HandleOnAdOpened();
    void HandleOnAdClosed(const tavo::platform::AdmobEventArgs& args);
    void HandleOnAdLeavingApplication();

    const tavo::platform::AdmobBannerView* bannerView() const { return m_BannerAd.get(); }

  private:
    AdmobAdSlot<tavo::platform::AdmobBannerView> m_BannerAd;
};

}  // namespace tavo
