#pragma once

// What both end-to-end suites start from: a folder of the test's own as the
// temporary folder (the log, its trace marker and the tool's output live
// there), the broker installed below the folder CommonProgramFiles(x86)
// names, and the host tool run as a separate process.
#include "BrokerInstall.h"
#include "ChildProcess.h"
#include "FileContents.h"
#include "LoggedRecords.h"
#include "ScopedTempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HostToolTest : public ::testing::Test {
protected:
    explicit HostToolTest(testing_support::BrokerCopy brokerCopy) : brokerCopy_(brokerCopy) {}

    void SetUp() override {
        installedBroker = testing_support::installBroker(temp.file(L"common"), brokerCopy_);
        testing_support::writeBytes(temp.file(L"Trelm.trace"), {});  // TRACE records too
    }

    // Runs `tool` to its end; returns its exit code and keeps what it printed.
    long runTool(const std::wstring& tool, const std::vector<std::wstring>& arguments) {
        testing_support::ChildProcess process(tool, arguments, temp.file(L"tool-output.txt"),
                                              temp.file(L"tool-errors.txt"));
        const long code = process.wait();
        toolOutput = testing_support::readText(temp.file(L"tool-output.txt"));
        toolErrors = testing_support::readText(temp.file(L"tool-errors.txt"));
        return code;
    }

    // "LEVEL channel | message" for each record in the log.
    std::vector<std::wstring> logged() const {
        return testing_support::recordSummaries(testing_support::logLines(temp.file(L"Trelm.log")));
    }

    testing_support::ScopedTempFolder temp;
    testing_support::ScopedCommonFiles commonFiles{temp.file(L"common"), temp.file(L"nothing")};
    std::wstring installedBroker;
    std::string toolOutput;
    std::string toolErrors;

private:
    testing_support::BrokerCopy brokerCopy_;
};
