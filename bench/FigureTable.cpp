/*
 * Collects samples by row, figure and control apart, and prints them twice: as a table for people,
 * with median and range, and as one JSON line with every value. Rows keep the order in which they
 * were first sampled. Nothing is worked out until print(), which leaves the samples as they are.
 */
#include "FigureTable.h"

#include "BenchReport.h"

#include "text/JsonString.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

struct Range {
    double min = 0, median = 0, max = 0;
};

Range rangeOf(const std::vector<double>& values) {
    Range range;
    // max_element on an empty list gives the end, which must not be read.
    if (values.empty()) {
        return range;
    }
    const Spread spread = spreadOf(values);
    range.min = spread.min;
    range.median = spread.median;
    range.max = *std::max_element(values.begin(), values.end());
    return range;
}

// The values 1, 2 and 4 show as "2.00 [1.00-4.00] (3)", the last being the number of samples; 3
// and 3 show as "3.00 (2)", and no samples as "-".
std::string shown(const std::vector<double>& values) {
    if (values.empty()) {
        return "-";
    }
    const Range range = rangeOf(values);
    char text[96];
    if (range.min == range.max) {
        std::snprintf(text, sizeof text, "%.2f (%zu)", range.median, values.size());
    } else {
        std::snprintf(text, sizeof text, "%.2f [%.2f-%.2f] (%zu)", range.median, range.min, range.max, values.size());
    }
    return text;
}

// Keeps the order of sampling: 1 and 2.5 give [1.0000,2.5000], and no values give [].
std::string jsonValues(const std::vector<double>& values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.4f", values[i]);
        json += (i == 0 ? "" : ",") + std::string(value);
    }
    return json + "]";
}

}  // namespace

void FigureTable::sample(const std::string& what, const std::string& unit, bool control, double value) {
    // `what` alone is the key. A later sample with another unit joins the row, which keeps its
    // first unit.
    auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.what == what; });
    if (row == rows_.end()) {
        rows_.push_back({what, unit, {}, {}});
        // push_back may move the rows and so invalidate the old iterator; it is taken anew.
        row = rows_.end() - 1;
    }
    (control ? row->control : row->figure).push_back(value);
}

void FigureTable::print() const {
    std::printf("\n%s: median [range] (runs)\n", name_.c_str());
    std::printf("| %-60s | %-8s | %-30s | %-30s |\n", "what", "unit", "figure", "control");
    std::printf("|%s|%s|%s|%s|\n", std::string(62, '-').c_str(), std::string(10, '-').c_str(),
                std::string(32, '-').c_str(), std::string(32, '-').c_str());
    for (const Row& row : rows_) {
        std::printf("| %-60s | %-8s | %-30s | %-30s |\n", row.what.c_str(), row.unit.c_str(), shown(row.figure).c_str(),
                    shown(row.control).c_str());
    }
    // Notes go below the table only; the JSON line does not carry them.
    for (const std::string& note : notes_) {
        std::printf("  %s\n", note.c_str());
    }
    std::string json = "{\"bench\":" + text::jsonQuoted(name_) + ",\"rows\":[";
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // The std::string is needed here: two plain character pointers cannot be added.
        json += (i == 0 ? "" : ",") + std::string("{\"what\":") + text::jsonQuoted(rows_[i].what) +
                ",\"unit\":" + text::jsonQuoted(rows_[i].unit) + ",\"figure\":" + jsonValues(rows_[i].figure) +
                ",\"control\":" + jsonValues(rows_[i].control) + "}";
    }
    json += "]}";
    std::printf("\n%s\n", json.c_str());
    // Output to a file or pipe is buffered; flushing hands this table over even if the program
    // later ends abnormally.
    std::fflush(stdout);
}

}  // namespace bench
