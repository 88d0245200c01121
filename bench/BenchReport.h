#pragma once

// Results of a benchmark run: each row a figure over several rounds, shown
// as minimum and median, printed as a table and as one JSON line.
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double min = 0;
    double median = 0;
};

Spread spreadOf(std::vector<double> values);

class Report {
public:
    explicit Report(std::string name) : name_(std::move(name)) {}
    // `unit` names what the figures are (a ratio, ns, ms, records).
    void add(const std::string& what, const std::string& unit, const std::vector<double>& values,
             const std::string& aim);
    void print() const;

private:
    struct Row {
        std::string what;
        std::string unit;
        Spread spread;
        std::string aim;
    };
    std::string name_;
    std::vector<Row> rows_;
};

}  // namespace bench
