#pragma once
// Parameters of an analytics event: string pairs kept in the order they were added. Adding a key that is
// already there replaces its value in place (its position stays), so a key is never sent twice.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo {

class EventParams {
  public:
    using Pair = std::pair<std::string, tavo::platform::OptString>;

    EventParams() = default;
    EventParams(std::initializer_list<Pair> pairs) {
        for (const auto& p : pairs) add(p.first, p.second);
    }

    void add(std::string_view key, tavo::platform::OptString value) {
        for (auto& p : m_pairs)
            if (p.first == key) {
                p.second = std::move(value);
                return;
            }
        m_pairs.emplace_back(std::string(key), std::move(value));
    }
    bool contains(std::string_view key) const {
        for (const auto& p : m_pairs)
            if (p.first == key) return true;
        return false;
    }
    std::size_t size() const { return m_pairs.size(); }
    bool empty() const { return m_pairs.empty(); }
    auto begin() const { return m_pairs.begin(); }
    auto end() const { return m_pairs.end(); }

  private:
    std::vector<Pair> m_pairs;
};

}  // namespace tavo

#pragma GCC visibility pop
