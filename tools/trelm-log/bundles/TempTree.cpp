#include "TempTree.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace trelm {
namespace {

// The trees alive, for the handler. Changed only with the signals blocked,
// so that the handler never sees a vector half changed.
std::vector<TempTree*>& liveTrees() {
    static std::vector<TempTree*> trees;
    return trees;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kEndingSignals) {
            sigaddset(&set, signal);
        }
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

std::atomic<bool> removing{false};

extern "C" void removeAndEnd(int signal) {
    TempTree::removeAllFromSignal();
    // Ended as the signal ends a process, so that a shell sees why.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

bool TempTree::create(const std::filesystem::path& parent, const char* prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    {
        SignalsBlocked blocked;
        if (::mkdtemp(&pattern[0]) == nullptr) {
            return false;
        }
        root_ = pattern;
        made_.push_back(Made{pattern, true});
        liveTrees().push_back(this);
        registered_ = true;
    }
    return true;
}

void TempTree::willMake(const std::filesystem::path& path, bool folder) {
    SignalsBlocked blocked;
    made_.push_back(Made{path.string(), folder});
}

void TempTree::remove() {
    SignalsBlocked blocked;
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        if (made->folder) {
            ::rmdir(made->path.c_str());
        } else {
            ::unlink(made->path.c_str());
        }
    }
    made_.clear();
    // Anything made that was not said (it should not happen) goes too.
    std::error_code error;
    if (!root_.empty()) {
        std::filesystem::remove_all(root_, error);
    }
    if (registered_) {
        auto& trees = liveTrees();
        trees.erase(std::remove(trees.begin(), trees.end(), this), trees.end());
        registered_ = false;
    }
}

TempTree::~TempTree() { remove(); }

void TempTree::removeAllFromSignal() {
    if (removing.exchange(true)) {
        return;
    }
    for (TempTree* tree : liveTrees()) {
        // Children before their folders: in reverse order of making.
        for (auto made = tree->made_.rbegin(); made != tree->made_.rend(); ++made) {
            if (made->folder) {
                ::rmdir(made->path.c_str());
            } else {
                ::unlink(made->path.c_str());
            }
        }
    }
}

void TempTree::removeOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : kEndingSignals) {
            struct sigaction action {};
            action.sa_handler = removeAndEnd;
            sigemptyset(&action.sa_mask);
            for (int other : kEndingSignals) {
                sigaddset(&action.sa_mask, other);
            }
            struct sigaction previous {};
            // A signal ignored by whoever started us (nohup) stays ignored.
            if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
                continue;
            }
            ::sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace trelm
