#pragma once

#include "app/ReaderApp.h"
#ifdef TRELM_HAS_BUNDLES
#include "BundleUnpacker.h"
#include "GzipStream.h"
#endif

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelm_test {

// The reader's platform as a test steers it: a fixed default folder and
// terminal, and every pause of --follow handed to `onPause`, which says
// whether to go on.
class TestPlatform final : public trelm::ReaderPlatform {
public:
    std::string folder = ".";
    bool terminal = false;
    bool noColour = false;
    std::function<bool(unsigned pauseNumber)> onPause = [](unsigned) { return false; };
    unsigned pauses = 0;
    trelm::LogTime now = 0;  // the local time relative --since and --until count from

    std::string defaultFolder() override { return folder; }
    bool outputIsTerminal() override { return terminal; }
    bool noColourRequested() override { return noColour; }
    bool pause(unsigned) override { return onPause(pauses++); }
    trelm::LogTime localNow() override { return now; }
    // A zone of the test's own: Unix time now and the local time of a Unix
    // time; without them local time is UTC and now is `now`.
    std::int64_t unixNow = -1;
    std::function<trelm::LogTime(std::int64_t unixMs)> localAt;
    std::int64_t unixNowMs() override { return unixNow >= 0 ? unixNow : ReaderPlatform::unixNowMs(); }
    trelm::LogTime localTimeAt(std::int64_t unixMs) override {
        return localAt ? localAt(unixMs) : ReaderPlatform::localTimeAt(unixMs);
    }
#ifdef TRELM_HAS_BUNDLES
    // As the native program: unpacked with libarchive. (The Windows build
    // keeps the platform's own answer: unpack it first.)
    bool unpackBundle(const std::filesystem::path& bundle, std::filesystem::path& unpacked, std::string& message,
                      std::vector<std::string>& notes) override {
        if (!bundles) {
            bundles = std::make_unique<trelm::BundleUnpacker>(unpackInto);
        }
        return bundles->unpack(bundle, unpacked, message, notes);
    }
    // Where bundles are unpacked: a test's own folder, never the machine's
    // shared temporary folder, so that what a test leaves or lets escape
    // is seen by that test alone.
    std::filesystem::path unpackInto;
    std::unique_ptr<trelm::BundleUnpacker> bundles;
    std::shared_ptr<trelm::SourceStream> streamOf(const std::filesystem::path& bundle) override {
        return trelm::GzipStream::isSingleFile(bundle) ? std::make_shared<trelm::GzipStream>(bundle) : nullptr;
    }
#endif
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string error;
    std::vector<std::string> lines() const;
    std::vector<std::string> errorLines() const;
};

// Runs the whole program in this process, as the command line would.
RunResult runReader(const std::vector<std::string>& arguments, TestPlatform& platform);
RunResult runReader(const std::vector<std::string>& arguments);

}  // namespace trelm_test
