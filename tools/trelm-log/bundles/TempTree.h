#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace trelm {

// A folder of our own in the temporary folder, and every file and folder
// made in it, removed when it goes, and also when the process is ended by
// SIGINT, SIGTERM, SIGHUP or SIGQUIT: what a customer sent never stays
// behind on the machine that read it. The paths are kept as they are made
// so that a signal handler can remove them with unlink and rmdir alone.
class TempTree {
public:
    // False when no folder can be made in `parent`.
    bool create(const std::filesystem::path& parent, const char* prefix);
    ~TempTree();
    TempTree() = default;
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Says that a file or folder is about to be made below the root, before it is.
    void willMake(const std::filesystem::path& path, bool folder);
    // Removes everything made, the root too.
    void remove();

    // Removes what every tree holds; for a signal handler (async-signal-safe).
    static void removeAllFromSignal();
    // Installs the handlers that do so and then end the process as the
    // signal would have; once, before the first tree is made.
    static void removeOnSignals();

private:
    struct Made {
        std::string path;
        bool folder = false;
    };
    std::filesystem::path root_;
    std::vector<Made> made_;  // the root first
    bool registered_ = false;
};

}  // namespace trelm
