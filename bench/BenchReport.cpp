/*
 * Reduces the rounds of each benchmark figure to a minimum and a median, and prints the collected
 * rows in the order they were added. The same rows go out twice: as a table rounded to three
 * decimals for people, and as one line of JSON with four decimals for programs. Values are reduced
 * when a row is added, so the single rounds are not kept.
 */
#include "BenchReport.h"

#include "text/JsonString.h"

#include <algorithm>
#include <cstdio>

namespace bench {

// Takes a copy because it sorts; the caller's order of rounds stays. No values give zeros.
Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    spread.min = values.front();
    // An even count has no middle value, so the two around it are averaged: 1, 2, 3, 4 gives (2 +
    // 3) / 2 = 2.5.
    spread.median = values.size() % 2 != 0 ? values[values.size() / 2]
                                           : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    return spread;
}

void Report::add(const std::string& what, const std::string& unit, const std::vector<double>& values,
                 const std::string& aim) {
    if (values.empty()) {
        return;  // a scenario this run left out
    }
    rows_.push_back({what, unit, spreadOf(values), aim});
}

void Report::print() const {
    std::printf("\n| %-62s | %-9s | %12s | %12s | %-18s |\n", "what", "unit", "min", "median", "aim");
    // Each dash run is two longer than its column, for the spaces beside the bars: 62 + 2 = 64.
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(11, '-').c_str(),
                std::string(14, '-').c_str(), std::string(14, '-').c_str(), std::string(20, '-').c_str());
    for (const Row& row : rows_) {
        std::printf("| %-62s | %-9s | %12.3f | %12.3f | %-18s |\n", row.what.c_str(), row.unit.c_str(),
                    row.spread.min, row.spread.median, row.aim.c_str());
    }
    std::string json = "{\"bench\":" + text::jsonQuoted(name_) + ",\"rows\":[";
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        char figures[96];
        std::snprintf(figures, sizeof figures, ",\"min\":%.4f,\"median\":%.4f", rows_[i].spread.min,
                      rows_[i].spread.median);
        json += (i == 0 ? "" : ",") + std::string("{\"what\":") + text::jsonQuoted(rows_[i].what) +
                ",\"unit\":" + text::jsonQuoted(rows_[i].unit) + figures + "}";
    }
    json += "]}";
    std::printf("\n%s\n", json.c_str());
}

}  // namespace bench
