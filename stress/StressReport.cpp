/*
 * Collects rows of a name and a text in three lists while a run goes on, and prints them at the
 * end as an aligned table and then as one line of JSON. Values become text when they are added, so
 * print() only lays out rows. Of all the rows, just a check that does not hold raises the count
 * passed() reads; skipped cases and missed aims leave the verdict alone.
 */
#include "StressReport.h"

#include "text/JsonString.h"

#include <cstdio>

namespace stress {

std::string numberText(unsigned long long value) { return std::to_string(value); }

void StressReport::figure(const std::string& name, const std::string& value) { figures_.push_back({name, value}); }

void StressReport::figure(const std::string& name, unsigned long long value) { figure(name, numberText(value)); }

void StressReport::ratio(const std::string& name, double value) {
    char text[32];
    // 2.0 / 3 is kept as "0.667"; longer text would be cut to fit the 32 bytes.
    std::snprintf(text, sizeof text, "%.3f", value);
    figure(name, text);
}

bool StressReport::check(const std::string& name, bool holds, const std::string& detail) {
    if (!holds) {
        ++failures_;
    }
    checks_.push_back({name, std::string(holds ? "holds" : "FAILS") + (detail.empty() ? "" : " (" + detail + ")")});
    return holds;
}

void StressReport::skipped(const std::string& name, const std::string& reason) {
    checks_.push_back({name, "skipped (" + reason + ")"});
}

void StressReport::aim(const std::string& name, bool met, const std::string& detail) {
    if (!met) {
        ++missedAims_;
    }
    aims_.push_back({name, std::string(met ? "met" : "missed (an aim, not a failure)") +
                               (detail.empty() ? "" : " (" + detail + ")")});
}

void StressReport::print() const {
    std::printf("\n== %s ==\n", run_.c_str());
    for (const Row& row : figures_) {
        std::printf("  %-52s %s\n", row.name.c_str(), row.value.c_str());
    }
    for (const Row& row : checks_) {
        std::printf("  %-52s %s\n", row.name.c_str(), row.value.c_str());
    }
    for (const Row& row : aims_) {
        // "aim: " takes 5 characters and the name 47, together the 52 of the rows above, so the
        // values line up.
        std::printf("  aim: %-47s %s\n", row.name.c_str(), row.value.c_str());
    }
    std::printf("  %s: %s", run_.c_str(), passed() ? "all checks hold" : "SOME CHECKS FAIL");
    if (!aims_.empty()) {
        std::printf("; %u of %u aims missed", missedAims_, static_cast<unsigned>(aims_.size()));
    }
    std::printf("\n");
    std::string json = "{\"run\":" + text::jsonQuoted(run_) + ",\"passed\":" + (passed() ? "true" : "false");
    for (const Row& row : figures_) {
        json += "," + text::jsonQuoted(row.name) + ":" + text::jsonQuoted(row.value);
    }
    for (const Row& row : checks_) {
        // The prefix keeps a check from sharing a JSON key with a figure of the same name.
        json += "," + text::jsonQuoted("check: " + row.name) + ":" + text::jsonQuoted(row.value);
    }
    for (const Row& row : aims_) {
        json += "," + text::jsonQuoted("aim: " + row.name) + ":" + text::jsonQuoted(row.value);
    }
    std::printf("%s}\n", json.c_str());
    std::fflush(stdout);
}

}  // namespace stress
