/*
 * Sends records to a form of their machine, made by formOf at the machine's first record. Lines
 * without a machine follow the last record's form through last_, while file changes and problems
 * go to all forms made so far. finished() then writes the forms in the order their machines came.
 */
#include "output/MachineSplit.h"

#include "TerminalText.h"

namespace trelm {

RecordSink& MachineSplit::formOf(std::string_view machine) {
    const auto found = byName_.find(machine);
    if (found != byName_.end()) {
        return *forms_[found->second].second;
    }
    forms_.emplace_back(std::string(machine), make_());
    // The map holds an index because forms_ may move its elements as it grows; last_ stays valid,
    // since the forms themselves are on the heap.
    byName_.emplace(std::string(machine), forms_.size() - 1);
    RecordSink& form = *forms_.back().second;
    // A new form has missed the current file's fileChanged, so it is told here.
    if (!file_.empty()) {
        form.fileChanged(file_);
    }
    return form;
}

void MachineSplit::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    last_ = &formOf(origin.machine);
    last_->record(record, line, origin);
}

void MachineSplit::otherLine(std::string_view line) {
    if (last_ != nullptr) {
        last_->otherLine(line);
    }
}

void MachineSplit::fileChanged(std::string_view name) {
    file_.assign(name.data(), name.size());
    for (auto& form : forms_) {
        form.second->fileChanged(name);
    }
}

void MachineSplit::filteredOut(bool isRecord) {
    if (last_ != nullptr) {
        last_->filteredOut(isRecord);
    }
}

void MachineSplit::problem(std::string_view message) {
    for (auto& form : forms_) {
        form.second->problem(message);
    }
}

void MachineSplit::finished() {
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        std::string& out = out_.text();
        out.append(i == 0 ? "" : "\n").append("machine ");
        appendShown(out, forms_[i].first.empty() ? std::string_view("(none)") : std::string_view(forms_[i].first));
        out.append("\n");
        out_.lineDone();
        forms_[i].second->finished();
    }
}

}  // namespace trelm
