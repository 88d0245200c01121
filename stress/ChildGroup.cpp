/*
 * Starts copies of this program as child processes, lines them up on one go event and gathers
 * their exit codes and output. A run calls start for each child, then allReady, go and waitAll,
 * and reads the counts once the children have ended. A child's index is its position in the order
 * of starting, and names both its output file and its entry in the failure text.
 */
#include "ChildGroup.h"

#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "StressConstants.h"

#include <sstream>

namespace stress {

using testing_support::uniqueName;

ChildGroup::ChildGroup(std::wstring folder)
    : folder_(std::move(folder)), go_(uniqueName(L"halvex-stress-go")) {}

bool ChildGroup::start(const std::wstring& role, std::vector<std::wstring> arguments) {
    Child child;
    // The event has to exist before the process starts, since the child opens it by name.
    child.ready = std::make_unique<testing_support::NamedEvent>(uniqueName(L"halvex-stress-ready"));
    child.output = folder_ + L"child-" + std::to_wstring(children_.size()) + L".txt";
    arguments.insert(arguments.begin(), role);
    for (const std::wstring& extra : {std::wstring(L"--go"), go_.name(), std::wstring(L"--ready"), child.ready->name()}) {
        arguments.push_back(extra);
    }
    child.process = std::make_unique<testing_support::ChildProcess>(kSelf, arguments, child.output);
    const bool started = child.process->started();
    // A child that did not start is kept too, so it still takes up an index.
    children_.push_back(std::move(child));
    return started;
}

// Children are waited for in turn, each with the full bound, and the first silent one ends the
// wait.
bool ChildGroup::allReady() {
    for (Child& child : children_) {
        if (!child.ready->wait(kChildStartWaitMs)) {
            return false;
        }
    }
    return true;
}

// Goes on past a failure so that each bad child is named, as in "child 0 hung, child 2 ended with
// 3". A code of -1 stands for a wait that ran out.
bool ChildGroup::waitAll(std::string& failure) {
    bool all = true;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const long code = children_[i].process->wait(kChildRunWaitMs);
        if (code != 0) {
            all = false;
            failure += (failure.empty() ? "" : ", ") + std::string("child ") + std::to_string(i) +
                       (code == -1 ? " hung" : " ended with " + std::to_string(code));
            children_[i].process->kill();
        }
    }
    return all;
}

std::map<std::wstring, unsigned> ChildGroup::writtenCounts() const {
    std::map<std::wstring, unsigned> counts;
    for (const Child& child : children_) {
        std::istringstream lines(readOutput(child.output));
        std::string tag;
        unsigned count = 0;
        while (lines >> tag >> count) {
            // A tag met again replaces the earlier count; nothing is added up.
            counts[testing_support::fromUtf8(tag)] = count;
        }
    }
    return counts;
}

// A file that cannot be read gives empty text, and so no counts, instead of an exception.
std::string readOutput(const std::wstring& path) {
    try {
        const auto bytes = testing_support::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    } catch (...) {
        return std::string();
    }
}

}  // namespace stress
