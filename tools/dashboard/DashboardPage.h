#pragma once
// The dashboard's page: the report (the JSON of `tavo report --json`, Report.h) as one HTML document with
// plain inline SVG charts, readable on a phone (its width, a viewport, charts that scale), with no script
// and nothing fetched from anywhere:
//   - per variant: players, events, player-days, level ends, the level-end ad's impressions per level end,
//     day 1 and day 7 retention, estimated revenue;
//   - the funnel: per level, the share of each variant's players who started it, the variants side by side;
//   - impressions per network over time (per hour, every variant together);
//   - the variants side by side: each comparison's two values, the difference, its 95% interval and
//     whether it is significant yet;
//   - per variant, the ads per unit.
// Every figure shown from the report is in an element with `data-figure` (its name in the JSON) and
// `data-variant`, as the report formats it for a terminal (shares to 3 decimals); every text from the
// store is escaped.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ringroll::dashboard {

std::string dashboardPage(const nlohmann::ordered_json& report, std::string_view store);

}  // namespace ringroll::dashboard
