// The log's append keeps one record per line whatever the file's other
// writers left at its end, on the simulated volume (which, as Windows does,
// refuses to shorten a file a reader has mapped).
#include "fs/SimFileSystem.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"
#include "platform/KernelObjects.h"
#include "platform/OneShotTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr wchar_t kFolder[] = L"C:\\Temp\\";
constexpr wchar_t kLogPath[] = L"C:\\Temp\\Trelm.log";

class LogLineEndTest : public ::testing::Test {
protected:
    LogLineEndTest()
        : files_(sim::DeleteMode::Classic),
          platform_(platform::systemClock(), files_, platform::systemKernelObjects(), platform::poolTimers()),
          log_(platform_) {
        files_.makeFolder(kFolder);
        files_.setContents(kLogPath, bytesOf(L"\xFEFF"));
        EXPECT_TRUE(log_.place(kFolder, L"Trelm.log"));
        EXPECT_TRUE(log_.open(true));
    }

    static std::vector<unsigned char> bytesOf(const std::wstring& text) {
        std::vector<unsigned char> bytes(text.size() * sizeof(wchar_t));
        std::memcpy(bytes.data(), text.data(), bytes.size());
        return bytes;
    }
    std::wstring text() const {
        const auto& bytes = files_.contents(kLogPath);
        std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
        return wide;
    }
    yarv::targets::SharedLogFile::Append append(const std::wstring& line) {
        return log_.append(line.data(), line.size());
    }
    // What another writer of the log does: its bytes at the end, through its own handle.
    void writtenElsewhere(const std::wstring& piece) {
        HANDLE other = files_.createFile(kLogPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        DWORD written = 0;
        files_.setFilePointer(other, 0, nullptr, FILE_END);
        files_.writeFile(other, piece.data(), static_cast<DWORD>(piece.size() * sizeof(wchar_t)), &written);
        files_.closeHandle(other);
    }

    sim::SimFileSystem files_;
    platform::Platform platform_;
    yarv::targets::SharedLogFile log_;
};

TEST_F(LogLineEndTest, ARecordStartsALineOfItsOwnBehindWhatAnotherWriterLeftOpen) {
    using Append = yarv::targets::SharedLogFile::Append;
    struct Case {
        const wchar_t* left;      // what another writer put at the end
        const wchar_t* expected;  // the file after our record
    };
    const Case cases[] = {
        {L"", L"\xFEFF" L"ours\r\n"},
        {L"theirs\r\n", L"\xFEFF" L"theirs\r\nours\r\n"},
        // a record a full disk cut short, a line typed without its end
        {L"their piece", L"\xFEFF" L"their piece\r\nours\r\n"},
        {L"theirs\r", L"\xFEFF" L"theirs\r\r\nours\r\n"},
    };
    for (const Case& c : cases) {
        files_.setContents(kLogPath, bytesOf(L"\xFEFF"));
        writtenElsewhere(c.left);
        EXPECT_EQ(Append::Written, append(L"ours\r\n"));
        EXPECT_EQ(std::wstring(c.expected), text()) << "left: " << testing::PrintToString(std::wstring(c.left));
    }
}

TEST_F(LogLineEndTest, OurOwnLinesNeedNoLookAndGetNoBlankLineBetween) {
    append(L"one\r\n");
    append(L"two\r\n");
    writtenElsewhere(L"theirs\r\n");
    append(L"three\r\n");
    EXPECT_EQ(std::wstring(L"\xFEFF" L"one\r\ntwo\r\ntheirs\r\nthree\r\n"), text());
}

TEST_F(LogLineEndTest, APartAFullDiskLetThroughIsCutOffOrBlankedWhereAReaderMapsTheLog) {
    using Append = yarv::targets::SharedLogFile::Append;
    for (const bool mapped : {false, true}) {
        files_.setContents(kLogPath, bytesOf(L"\xFEFF" L"before\r\n"));
        files_.setCapacity(files_.totalBytes() + 10 * sizeof(wchar_t));
        HANDLE reader = files_.createFile(kLogPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL);
        const std::uint64_t view = mapped ? files_.mapView(reader) : 0;
        EXPECT_EQ(Append::DiskFull, append(L"a record longer than the room\r\n"));
        // No piece of the record, and no line left open for the next one.
        const std::wstring expected = mapped ? L"\xFEFF" L"before\r\n        \r\n" : L"\xFEFF" L"before\r\n";
        EXPECT_EQ(expected, text()) << (mapped ? "mapped" : "not mapped");
        files_.setCapacity(files_.totalBytes() + 1024 * 1024);
        EXPECT_EQ(Append::Written, append(L"next\r\n"));
        EXPECT_EQ(expected + L"next\r\n", text()) << (mapped ? "mapped" : "not mapped");
        if (mapped) {
            files_.unmapView(view);
        }
        files_.closeHandle(reader);
    }
}

}  // namespace
