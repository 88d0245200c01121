/*
 * Runs the reader inside the test process and collects its exit code and both output streams in a
 * RunResult. The console writes straight into that result by reference, so the result has to
 * outlive it.
 */
#include "ReaderRun.h"

#include "FixtureLog.h"

namespace trelm_test {
namespace {

class CapturingConsole final : public trelm::Console {
public:
    explicit CapturingConsole(RunResult& result) : result_(result) {}
    void writeOut(std::string_view utf8) override { result_.out.append(utf8); }
    void writeError(std::string_view utf8) override { result_.error.append(utf8); }

private:
    RunResult& result_;
};

}  // namespace

std::vector<std::string> RunResult::lines() const { return linesOf(out); }
std::vector<std::string> RunResult::errorLines() const { return linesOf(error); }

RunResult runReader(const std::vector<std::string>& arguments, TestPlatform& platform) {
    RunResult result;
    CapturingConsole console(result);
    result.exitCode = trelm::runReader(arguments, console, platform);
    return result;
}

RunResult runReader(const std::vector<std::string>& arguments) {
    // Unless a test sets onPause, the first pause answers no, so a run with --follow ends there.
    TestPlatform platform;
    return runReader(arguments, platform);
}

}  // namespace trelm_test
