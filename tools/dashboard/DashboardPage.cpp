#include "DashboardPage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace ringroll::dashboard {
namespace {

using Json = nlohmann::ordered_json;

// Colours of the series: variants in the funnel and the comparisons, networks over time.
constexpr const char* COLOURS[] = {"#2b6cb0", "#dd6b20", "#38a169", "#805ad5", "#d53f8c", "#718096"};

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// A figure as the report's text gives it: integers as they are, shares to 3 decimals, "-" for none.
std::string figure(const Json& v) {
    if (v.is_null()) return "-";
    if (v.is_number_integer() || v.is_number_unsigned()) return std::to_string(v.get<int64_t>());
    if (v.is_number()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", v.get<double>());
        return buf;
    }
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    return escaped(v.is_string() ? v.get<std::string>() : v.dump());
}

std::string variantLabel(const std::string& v) {
    return v.empty() ? "(no experiment)" : v;
}

// One figure in its element, named for whoever reads the page (a person, or the browser check).
std::string cell(const char* tag, const std::string& name, const std::string& variant, const Json& v) {
    return "<" + std::string(tag) + " data-figure=\"" + escaped(name) + "\" data-variant=\"" +
           escaped(variant) + "\">" + figure(v) + "</" + tag + ">";
}

std::string money(const Json& micros) {
    if (!micros.is_object() || micros.empty()) return "-";
    std::string out;
    for (const auto& [currency, value] : micros.items()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f ", static_cast<double>(value.get<int64_t>()) / 1e6);
        out += (out.empty() ? "" : ", ") + std::string(buf) + escaped(currency);
    }
    return out;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Grouped vertical bars: one group per label, one bar per series; values from 0 to `top`.
struct Bars {
    std::vector<std::string> labels;
    std::vector<std::string> series;
    std::vector<std::vector<double>> values;  // [series][label]
    std::string unit;                         // appended to the axis's top value
    double top = 0;
};

std::string barChart(const Bars& b, const std::string& title) {
    const double width = 640, height = 220, left = 40, bottom = 28, topPad = 10;
    const double plotW = width - left - 8, plotH = height - bottom - topPad;
    double top = b.top;
    for (const auto& s : b.values)
        for (double v : s) top = std::max(top, v);
    if (top <= 0) top = 1;
    std::string svg = "<svg viewBox=\"0 0 640 220\" role=\"img\" aria-label=\"" + escaped(title) +
                      "\" preserveAspectRatio=\"xMidYMid meet\">";
    svg += "<line x1=\"40\" y1=\"" + number(topPad + plotH) + "\" x2=\"632\" y2=\"" + number(topPad + plotH) +
           "\" stroke=\"#999\"/>";
    svg += "<text x=\"36\" y=\"" + number(topPad + 8) + "\" text-anchor=\"end\" font-size=\"11\">" +
           escaped(top >= 10 ? std::to_string(static_cast<int64_t>(top + 0.5)) : number(top)) +
           escaped(b.unit) + "</text>";
    svg +=
        "<text x=\"36\" y=\"" + number(topPad + plotH) + "\" text-anchor=\"end\" font-size=\"11\">0</text>";
    const std::size_t groups = std::max<std::size_t>(1, b.labels.size());
    const double groupW = plotW / static_cast<double>(groups);
    const double barW = groupW * 0.8 / static_cast<double>(std::max<std::size_t>(1, b.series.size()));
    const std::size_t labelEvery = std::max<std::size_t>(1, groups / 12);
    for (std::size_t g = 0; g < b.labels.size(); ++g) {
        const double x0 = left + groupW * static_cast<double>(g) + groupW * 0.1;
        for (std::size_t s = 0; s < b.series.size(); ++s) {
            const double v = b.values[s][g];
            const double h = plotH * v / top;
            svg += "<rect x=\"" + number(x0 + barW * static_cast<double>(s)) + "\" y=\"" +
                   number(topPad + plotH - h) + "\" width=\"" + number(std::max(barW - 1, 1.0)) +
                   "\" height=\"" + number(h) + "\" fill=\"" + COLOURS[s % std::size(COLOURS)] +
                   "\"><title>" + escaped(b.series[s] + " " + b.labels[g] + ": " + number(v) + b.unit) +
                   "</title></rect>";
        }
        if (g % labelEvery == 0)
            svg += "<text x=\"" + number(x0 + groupW * 0.4) + "\" y=\"" + number(height - 10) +
                   "\" text-anchor=\"middle\" font-size=\"11\">" + escaped(b.labels[g]) + "</text>";
    }
    svg += "</svg><p class=\"legend\">";
    for (std::size_t s = 0; s < b.series.size(); ++s)
        svg += "<span><i style=\"background:" + std::string(COLOURS[s % std::size(COLOURS)]) + "\"></i>" +
               escaped(b.series[s]) + "</span> ";
    return svg + "</p>";
}

constexpr const char* STYLE = R"(
body{font:15px/1.4 system-ui,sans-serif;margin:0;padding:12px;color:#1a202c;background:#f7fafc}
h1{font-size:1.3em;margin:.2em 0}h2{font-size:1.1em;margin:1.2em 0 .4em}
.cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(260px,1fr));gap:10px}
.card{background:#fff;border:1px solid #e2e8f0;border-radius:8px;padding:10px}
.card h3{margin:0 0 .4em;font-size:1em;overflow-wrap:anywhere}
dl{display:grid;grid-template-columns:auto auto;gap:2px 12px;margin:0}dd{margin:0;text-align:right;font-weight:600}
svg{width:100%;height:auto;max-width:760px;display:block;background:#fff;border:1px solid #e2e8f0;border-radius:8px}
.legend span{margin-right:12px;white-space:nowrap}.legend i{display:inline-block;width:10px;height:10px;margin-right:4px}
.scroll{overflow-x:auto}table{border-collapse:collapse;background:#fff;font-size:.9em}
th,td{border:1px solid #e2e8f0;padding:3px 6px;text-align:right;white-space:nowrap}th{background:#edf2f7}
td.l,th.l{text-align:left}.muted{color:#718096}.sig{color:#276749;font-weight:600}.nsig{color:#975a16}
)";

}  // namespace

std::string dashboardPage(const Json& report, std::string_view store) {
    const Json& variants = report["variants"];
    std::string html =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>tavo report</title><style>" +
        std::string(STYLE) + "</style></head><body><h1>tavo report</h1><p class=\"muted\">" + escaped(store) +
        (variants.empty() ? "" : " · events up to " + figure(report["lastDay"])) +
        " · reload for the latest figures</p>";
    if (variants.empty()) return html + "<p id=\"empty\">No events yet.</p></body></html>";

    html += "<h2>Players</h2><div class=\"cards\">";
    for (const Json& v : variants) {
        const std::string name = v["variant"].get<std::string>();
        html += "<div class=\"card variant\" data-variant=\"" + escaped(name) + "\"><h3>" +
                escaped(variantLabel(name)) + "</h3><dl>";
        const std::pair<const char*, const Json*> rows[] = {
            {"players", &v["players"]},
            {"events", &v["events"]},
            {"playerDays", &v["playerDays"]},
            {"levelEnds", &v["levelEnds"]},
            {"impressionsPerLevelEnd", &v["rule"]["impressionsPerLevelEnd"]},
            {"day1", &v["retention"]["day1"]},
            {"day7", &v["retention"]["day7"]}};
        const std::map<std::string, std::string> labels{
            {"players", "players"},
            {"events", "events"},
            {"playerDays", "player-days"},
            {"levelEnds", "level ends"},
            {"impressionsPerLevelEnd", "level-end ad per level end"},
            {"day1", "day 1 retention"},
            {"day7", "day 7 retention"}};
        for (const auto& [key, value] : rows)
            html += "<dt>" + labels.at(key) + "</dt>" + cell("dd", key, name, *value);
        html += "<dt>estimated revenue</dt><dd>" + money(v["revenueMicros"]) + "</dd></dl></div>";
    }
    html += "</div>";

    // The funnel: the share of each variant's players who started each level.
    Bars funnel;
    funnel.unit = "%";
    std::set<int64_t> levels;
    for (const Json& v : variants)
        for (const Json& l : v["funnel"]) levels.insert(l["level"].get<int64_t>());
    for (int64_t l : levels) funnel.labels.push_back(std::to_string(l));
    for (const Json& v : variants) {
        funnel.series.push_back(variantLabel(v["variant"].get<std::string>()));
        std::vector<double> shares(levels.size(), 0);
        const double players = std::max<double>(1, static_cast<double>(v["players"].get<int64_t>()));
        for (const Json& l : v["funnel"]) {
            const auto at = std::distance(levels.begin(), levels.find(l["level"].get<int64_t>()));
            shares[static_cast<std::size_t>(at)] =
                100.0 * static_cast<double>(l["started"].get<int64_t>()) / players;
        }
        funnel.values.push_back(std::move(shares));
    }
    funnel.top = 100;
    html += "<h2>Funnel: players who started each level</h2>" + barChart(funnel, "funnel");

    // Impressions per network per hour, every variant together.
    std::map<std::string, std::map<std::string, int64_t>> byNetwork;  // network -> hour -> impressions
    std::set<std::string> hours;
    for (const Json& v : variants)
        for (const Json& r : v["overTime"]) {
            const std::string hour = r["hour"].get<std::string>();
            byNetwork[r["network"].get<std::string>()][hour] += r["impressions"].get<int64_t>();
            hours.insert(hour);
        }
    if (!hours.empty()) {
        Bars time;
        // The last 48 hours that have impressions.
        std::vector<std::string> shown(hours.begin(), hours.end());
        if (shown.size() > 48) shown.erase(shown.begin(), shown.end() - 48);
        for (const std::string& h : shown) time.labels.push_back(h.substr(5, 8));  // "01-01T09"
        for (const auto& [network, counts] : byNetwork) {
            time.series.push_back(network);
            std::vector<double> values;
            for (const std::string& h : shown) {
                const auto it = counts.find(h);
                values.push_back(it == counts.end() ? 0 : static_cast<double>(it->second));
            }
            time.values.push_back(std::move(values));
        }
        html += "<h2>Impressions per network per hour</h2>" + barChart(time, "impressions over time");
        html += "<div class=\"scroll\"><table><tr><th class=\"l\">network</th><th>impressions</th></tr>";
        for (const auto& [network, counts] : byNetwork) {
            int64_t total = 0;
            for (const auto& [h, n] : counts) total += n;
            html += "<tr><td class=\"l\">" + escaped(network) + "</td>" +
                    cell("td", "overTime." + network, "", Json(total)) + "</tr>";
        }
        html += "</table></div>";
    }

    // The variants side by side.
    const Json& comparisons = report["comparisons"];
    if (!comparisons.empty()) {
        html += "<h2>Variants side by side</h2><div class=\"cards\">";
        for (const Json& c : comparisons) {
            const std::string metric = c["metric"].get<std::string>();
            const std::string base = c["baseline"].get<std::string>(), var = c["variant"].get<std::string>();
            Bars pair;
            pair.labels = {metric};
            pair.series = {base, var};
            pair.values = {{c["baselineValue"].get<double>()}, {c["variantValue"].get<double>()}};
            const bool sig = c["significant"].get<bool>();
            html += "<div class=\"card comparison\" data-metric=\"" + escaped(metric) + "\"><h3>" +
                    escaped(metric) + "</h3>" + barChart(pair, metric) + "<dl><dt>" + escaped(base) +
                    "</dt>" + cell("dd", "baselineValue", base, c["baselineValue"]) + "<dt>" + escaped(var) +
                    "</dt>" + cell("dd", "variantValue", var, c["variantValue"]) + "<dt>difference</dt>" +
                    cell("dd", "difference", var, c["difference"]) + "<dt>95% interval</dt><dd>" +
                    figure(c["low"]) + " to " + figure(c["high"]) + "</dd></dl><p class=\"" +
                    (sig ? "sig\">significant" : "nsig\">not yet significant") + "</p></div>";
        }
        html += "</div>";
    }

    // The ads per unit, per variant.
    html += "<h2>Ads per unit</h2>";
    for (const Json& v : variants) {
        const std::string name = v["variant"].get<std::string>();
        html +=
            "<h3>" + escaped(variantLabel(name)) +
            "</h3><div class=\"scroll\"><table><tr><th class=\"l\">placement</th><th class=\"l\">network</th>"
            "<th class=\"l\">type</th><th>loads</th><th>fills</th><th>fill rate</th><th>impressions</th>"
            "<th>clicks</th><th>failed shows</th><th>per level end</th><th>revenue</th></tr>";
        for (const Json& a : v["ads"]) {
            const std::string unit = a["network"].get<std::string>() + "/" + a["unit"].get<std::string>();
            html += "<tr data-unit=\"" + escaped(unit) + "\"><td class=\"l\">" + figure(a["placement"]) +
                    "</td><td class=\"l\">" + figure(a["network"]) + "</td><td class=\"l\">" +
                    figure(a["type"]) + "</td>" + cell("td", "ads.loads", name, a["loads"]) +
                    cell("td", "ads.fills", name, a["fills"]) +
                    cell("td", "ads.fillRate", name, a["fillRate"]) +
                    cell("td", "ads.impressions", name, a["impressions"]) +
                    cell("td", "ads.clicks", name, a["clicks"]) +
                    cell("td", "ads.failedShows", name, a["failedShows"]) +
                    cell("td", "ads.impressionsPerLevelEnd", name, a["impressionsPerLevelEnd"]) + "<td>" +
                    money(a["revenueMicros"]) + "</td></tr>";
        }
        html += "</table></div>";
    }
    return html + "</body></html>";
}

}  // namespace ringroll::dashboard
