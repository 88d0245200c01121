#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stress {

// What one run found: its figures and its checks, printed as a table and as
// one JSON line. A run passes when every check holds.
class StressReport {
public:
    explicit StressReport(std::string run) : run_(std::move(run)) {}

    void figure(const std::string& name, const std::string& value);
    void figure(const std::string& name, unsigned long long value);
    // A ratio, printed with three decimals.
    void ratio(const std::string& name, double value);
    // Holds or fails, with what was seen.
    bool check(const std::string& name, bool holds, const std::string& detail = std::string());
    // A case the machine does not allow: neither holds nor fails.
    void skipped(const std::string& name, const std::string& reason);
    // What the code should reach but is not yet held to: met or missed, never a failure.
    void aim(const std::string& name, bool met, const std::string& detail = std::string());

    bool passed() const { return failures_ == 0; }
    void print() const;

private:
    struct Row {
        std::string name;
        std::string value;
    };
    std::string run_;
    std::vector<Row> figures_;
    std::vector<Row> checks_;
    std::vector<Row> aims_;
    unsigned failures_ = 0;
    unsigned missedAims_ = 0;
};

std::string numberText(unsigned long long value);

}  // namespace stress
