#pragma once
// Types shared by the three simulated ad network client libraries (AdMob, TopOn, Unity Ads): the ad formats,
// the network names, the record of calls a client received, and the lifetime guard of event receivers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

enum class AdFormat { Banner, Interstitial, Rewarded };
enum class AdNetwork { Admob, TopOn, UnityAds };

// "banner", "interstitial", "rewarded".
std::string_view adFormatName(AdFormat format);
// "AdMob", "TopOn", "Unity Ads".
std::string_view adNetworkName(AdNetwork network);

// The value of one impression as the network reports it with the impression (AdMob "paid", TopOn and
// Unity Ads "revenue"): the estimated revenue in `currency`, and the eCPM it was drawn from.
struct AdImpressionValue {
    double revenue = 0;            // in `currency`, for this one impression
    double ecpm = 0;               // revenue per thousand impressions
    std::string currency = "USD";  // ISO 4217
    std::string precision = "estimated";
    // The revenue in millionths of the currency, rounded (AdMob's "value micros").
    std::int64_t valueMicros() const;
    bool operator==(const AdImpressionValue&) const = default;
};

// Impressions and their value added up for one network over the life of an AdNetworks (sandbox mode).
struct AdImpressionTotals {
    std::uint64_t impressions = 0;
    double revenue = 0;  // US dollars
    bool operator==(const AdImpressionTotals&) const = default;
};

// One call a client received. Operations are named "<format>.<operation>" for per-format calls
// ("banner.load", "interstitial.show", "rewarded.destroy") and plainly for network-wide calls ("initialize",
// "setChannel", "addListener"); each client's header lists its names. Readiness queries (is-loaded, is-ready)
// are not recorded.
struct AdCall {
    std::string operation;
    OptString unit;      // ad unit / placement id the call names; null when it names none (or passed null)
    std::string detail;  // further arguments in text form, "" when none (each client documents its forms)
    std::uint64_t object = 0;  // AdMob: serial number of the ad object (1, 2, ... per client); 0 elsewhere
    bool operator==(const AdCall&) const = default;
};

// The calls one client received, oldest first. It holds at most MAX_CALLS calls: when full, the oldest
// quarter is dropped, so a long game run does not grow it without bound.
class AdCallLog {
  public:
    static constexpr std::size_t MAX_CALLS = 4096;

    const std::vector<AdCall>& all() const { return m_calls; }
    // Calls of `operation`; with a unit given, only those naming exactly that unit.
    std::vector<AdCall> of(std::string_view operation) const;
    std::vector<AdCall> of(std::string_view operation, const OptString& unit) const;
    std::size_t count(std::string_view operation) const { return of(operation).size(); }
    std::size_t count(std::string_view operation, const OptString& unit) const {
        return of(operation, unit).size();
    }
    // Operation names of all calls in order ("banner.load", "banner.show", ...): handy for order checks.
    std::vector<std::string> operations() const;
    void clear() { m_calls.clear(); }

    void add(AdCall call);

  private:
    std::vector<AdCall> m_calls;
};

// Lifetime guard for whatever receives a network's events. A queued event reaches its receiver only while
// the receiver's AdReceiver is alive: destroy the receiver (or the object that holds an AdReceiver member)
// and the events still queued for it are dropped. Listener interfaces (TopOn, Unity Ads) derive from it;
// callback sets built from std::function (Unity Ads banner options, the AdMob initialisation handler) take a
// pointer to one as their guard. Copying a receiver gives the copy a guard of its own.
class AdReceiver {
  public:
    AdReceiver() : m_token(std::make_shared<char>(0)) {}
    AdReceiver(const AdReceiver&) : AdReceiver() {}
    AdReceiver& operator=(const AdReceiver&) { return *this; }
    virtual ~AdReceiver() = default;

    // Expires when this receiver is destroyed.
    std::weak_ptr<const void> lifetime() const { return m_token; }

  private:
    std::shared_ptr<const char> m_token;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
