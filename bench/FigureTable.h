#pragma once

// The rotation's figures, each beside its control from the same run: per
// row the case's runs and the control's, shown as median and range, printed
// as a table and as one JSON line.
#include <string>
#include <vector>

namespace bench {

class FigureTable {
public:
    explicit FigureTable(std::string name) : name_(std::move(name)) {}
    // One run's value of a row, the case's or the control's; rows keep the
    // order in which they were first named.
    void sample(const std::string& what, const std::string& unit, bool control, double value);
    // A line said under the table (what a run could not do, say).
    void note(const std::string& text) { notes_.push_back(text); }
    void print() const;

private:
    struct Row {
        std::string what, unit;
        std::vector<double> figure, control;
    };
    std::string name_;
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

}  // namespace bench
