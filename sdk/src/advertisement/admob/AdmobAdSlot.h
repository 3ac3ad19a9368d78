#pragma once
// The AdMob ad object a controller currently holds, and the objects it let go of.
//
// A controller often lets go of an ad object from inside one of that object's own event handlers (a show
// limit of 1 reloads at the "opening" event; a game listener closes a banner as soon as it loaded). The
// object is then ended on the network side at once (`destroy()`, no further events), but its C++ object,
// whose handler is still running, is only deleted once no handler of this controller is running.
//
// How a replaced object is let go of:
// - Destroy: ended at once (banners).
// - KeepWhileShowing: an object that is on screen (opened, not yet closed) keeps its handlers until its
//   "closed" arrives, so the game still hears the end of the ad it is watching; otherwise ended at once
//   (interstitials).
// - Keep: not ended; it keeps its handlers (rewarded ads). At most MAX_KEPT such objects are kept; past
//   that the oldest is ended.
//
// Main thread only.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tavo {

template <class Ad>
class AdmobAdSlot {
  public:
    enum class Retire { Destroy, KeepWhileShowing, Keep };
    static constexpr std::size_t MAX_KEPT = 8;

    // Marks a running handler; objects are deleted only outside every handler.
    class HandlerScope {
      public:
        explicit HandlerScope(AdmobAdSlot& slot) : m_slot(slot) { ++m_slot.m_depth; }
        ~HandlerScope() { --m_slot.m_depth; }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

      private:
        AdmobAdSlot& m_slot;
    };

    AdmobAdSlot() = default;
    AdmobAdSlot(const AdmobAdSlot&) = delete;
    AdmobAdSlot& operator=(const AdmobAdSlot&) = delete;

    Ad* get() const { return m_current.get(); }
    Ad* operator->() const { return m_current.get(); }
    explicit operator bool() const { return static_cast<bool>(m_current); }
    std::size_t keptCount() const { return m_kept.size(); }

    // Lets go of the current object as `how` says and holds `next` instead.
    void replace(std::unique_ptr<Ad> next, Retire how) {
        collect();
        if (m_current) {
            const bool keep = how == Retire::Keep || (how == Retire::KeepWhileShowing && m_currentShowing);
            if (keep)
                m_kept.push_back({std::move(m_current), m_currentShowing, how == Retire::KeepWhileShowing});
            else
                bury(std::move(m_current));
        }
        while (m_kept.size() > MAX_KEPT) {
            bury(std::move(m_kept.front().ad));
            m_kept.erase(m_kept.begin());
        }
        m_current = std::move(next);
        m_currentShowing = false;
    }

    // Ends the current object; the slot is empty afterwards.
    void destroyCurrent() {
        collect();
        if (m_current) bury(std::move(m_current));
        m_currentShowing = false;
    }

    // The object `ad` went on screen or left it. A kept object that was kept only while showing is ended
    // when it leaves the screen.
    void setShowing(const Ad* ad, bool showing) {
        if (ad == m_current.get()) {
            m_currentShowing = showing;
            return;
        }
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            if (m_kept[i].ad.get() != ad) continue;
            m_kept[i].showing = showing;
            if (!showing && m_kept[i].onlyWhileShowing) {
                bury(std::move(m_kept[i].ad));
                m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }

  private:
    struct Kept {
        std::unique_ptr<Ad> ad;
        bool showing = false;
        bool onlyWhileShowing = false;
    };

    void bury(std::unique_ptr<Ad> ad) {
        ad->destroy();
        m_graveyard.push_back(std::move(ad));
    }
    void collect() {
        if (m_depth == 0) m_graveyard.clear();
    }

    std::unique_ptr<Ad> m_current;
    bool m_currentShowing = false;
    std::vector<Kept> m_kept;
    std::vector<std::unique_ptr<Ad>> m_graveyard;
    int m_depth = 0;
};

}  // namespace tavo
