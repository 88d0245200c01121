// The bundles customers send: a .zip of two machines' folders, a .gz of one
// log; names that would leave the folder are not unpacked. The Windows
// build, which has no archive library, says in one line to unpack first.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

#ifdef TRELM_HAS_BUNDLES
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

using namespace trelm_test;

#ifdef TRELM_HAS_BUNDLES

// Writes an archive of (name, bytes) entries: zip, or gzip of one raw file.
void writeArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
                  bool gzipRaw = false) {
    // Formats and filters have to be set before the file is opened, and each entry goes header
    // first, then data. The raw format holds a single entry and has no place for its name, so with
    // gzipRaw only the first name's bytes count and the name itself never reaches the file.
    archive* a = archive_write_new();
    if (gzipRaw) {
        archive_write_add_filter_gzip(a);
        archive_write_set_format_raw(a);
    } else {
        archive_write_set_format_zip(a);
    }
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void. A failure here ends only the helper, and the calling test runs on.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, bytes] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // libarchive takes the size from the entry when it writes the header, so it has to be set
        // by then and match the data that follows.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, entry);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's directory at the end of the file; until then the archive is not
    // complete enough to be read.
    archive_write_close(a);
    archive_write_free(a);
}

TEST(Bundles, AZipOfTwoMachinesFoldersIsReadAsOneTimeline) {
    TempFolder folder;
    const std::filesystem::path zip = folder / "case 4711.zip";
    // The times run across the folders: PC-2's backup at 50 ms, PC-1's log at 100 ms, PC-2's live
    // log at 300 ms. Reading folder by folder would give 1,2,3; only a merge by time gives 2,1,3.
    writeArchive(zip, {
        {"case/PC-1/Trelm.log", logBytes({recordAt("00:100", "32", "record 1")})},
        {"case/PC-2/Trelm 12-22-2026 09-00-00.log", logBytes({recordAt("00:050", "32", "record 2")})},
        {"case/PC-2/Trelm.log", logBytes({recordAt("00:300", "32", "record 3")})},
        {"../outside.log", "climbs out"},
        {"/absolute.log", "absolute"},
    });
    TestPlatform platform;
    platform.unpackInto = folder / "unpacked";
    std::filesystem::create_directories(platform.unpackInto);
    const RunResult result = runReader({"--json", zip.u8string()}, platform);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "2,1,3");
    // The machine is the folder's path inside the bundle, not the place it was unpacked to, so the
    // temporary folder does not show in the output.
    EXPECT_NE(result.out.find(R"("machine":"case/PC-2","file":"case/PC-2/Trelm.log")"), std::string::npos) << result.out;
    // Where an escape would land: beside the unpacked folder, in this test's own folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "outside.log"));
    // A refused name is not trimmed into a harmless one either: '../outside.log' must not turn up
    // as 'outside.log' inside the folder.
    EXPECT_FALSE(std::filesystem::exists(platform.unpackInto / "outside.log"));
    // Compared as a whole, so the order counts (that of the entries in the archive) and no further
    // line may appear. The run still ends with 0, since the other entries held logs.
    EXPECT_EQ(result.errorLines(), (std::vector<std::string>{
        "trelm-log: " + zip.u8string() + ": '../outside.log' not unpacked: its name is absolute, climbs out of the bundle or names a drive",
        "trelm-log: " + zip.u8string() + ": '/absolute.log' not unpacked: its name is absolute, climbs out of the bundle or names a drive",
    }));
    const RunResult page = runReader({"--html", "-", zip.u8string()}, platform);
    // Both machines wrote under pid 32. Each is instance 1 of its own group; were the machines not
    // told apart, the two would fall together as one process.
    EXPECT_NE(page.out.find(R"("pid":"32","instance":1,"group":"case/PC-1")"), std::string::npos);
    EXPECT_NE(page.out.find(R"("pid":"32","instance":1,"group":"case/PC-2")"), std::string::npos);
}

// Nothing of a bundle is left in the temporary folder once the run is over,
// and a bundle whose entries were all refused says so by its own name, with
// what it skipped one line each, a count past ten.
TEST(Bundles, RefusedEntriesAreListedAndNothingIsLeftBehind) {
    TempFolder folder;
    const std::filesystem::path unpackInto = folder / "unpacked";
    std::filesystem::create_directories(unpackInto);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 12; ++i) {
        entries.emplace_back("../escape-" + std::to_string(i) + ".log", "climbs out");
    }
    const std::filesystem::path zip = folder / "refused.zip";
    writeArchive(zip, entries);
    {
        // The platform lives in this inner block so that it is destroyed before the check for an
        // empty folder at the end of the test.
        TestPlatform platform;
        platform.unpackInto = unpackInto;
        const RunResult result = runReader({zip.u8string()}, platform);
        // The zip itself could be read, so this is the exit code for finding no log, not the one
        // for an unreadable bundle.
        EXPECT_EQ(result.exitCode, trelm::kExitNoLog);
        const auto errors = result.errorLines();
        // Ten lines name an entry, the eleventh counts the other 12 - 10 = 2, and the twelfth says
        // that no log was found. That this equals the number of entries is chance.
        ASSERT_EQ(errors.size(), 12u) << result.error;
        EXPECT_EQ(errors[0], "trelm-log: " + zip.u8string() + ": '../escape-0.log' not unpacked: its name is absolute, climbs out of "
                                              "the bundle or names a drive");
        EXPECT_EQ(errors[10], "trelm-log: " + zip.u8string() + ": 2 more entries not unpacked");
        EXPECT_EQ(errors[11], "trelm-log: no log in " + zip.u8string() + ": it holds neither Trelm.log nor a dated "
                                                                          "backup of it (what it holds that was not "
                                                                          "unpacked is listed above)");
        // Looks both where the name would climb to and where it would land with its '../' cut off.
        for (int i = 0; i < 12; ++i) {
            EXPECT_FALSE(std::filesystem::exists(folder / ("escape-" + std::to_string(i) + ".log")));
            EXPECT_FALSE(std::filesystem::exists(unpackInto / ("escape-" + std::to_string(i) + ".log")));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(unpackInto));
}

// A bomb: a few hundred kilobytes that unpack to 300 MiB of zeros is refused
// by its ratio with no more than the floor and a block written.
TEST(Bundles, ABombIsRefusedBeforeMuchIsWritten) {
    TempFolder folder;
    const std::filesystem::path zip = folder / "bomb.zip";
    {
        // Written here and not through writeArchive, which takes each entry's bytes whole: one
        // buffer of 1 MiB is written 300 times instead. No size is set on the entry, so libarchive
        // puts the sizes behind the data rather than ahead of it.
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        ASSERT_EQ(archive_write_open_filename(a, zip.c_str()), ARCHIVE_OK);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, "PC-1/Trelm.log");
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        const std::string zeros(1 << 20, '\0');
        for (int i = 0; i < 300; ++i) {
            archive_write_data(a, zeros.data(), zeros.size());
        }
        archive_entry_free(entry);
        archive_write_close(a);
        archive_write_free(a);
    }
    // Makes sure that the fixture is a bomb at all: under 4 MiB for 300 MiB of content is a ratio
    // above 75. It would fail here if the zeros were stored without compression.
    ASSERT_LT(std::filesystem::file_size(zip), 4u << 20);
    const std::filesystem::path unpackInto = folder / "unpacked";
    std::filesystem::create_directories(unpackInto);
    {
        TestPlatform platform;
        platform.unpackInto = unpackInto;
        const RunResult result = runReader({zip.u8string()}, platform);
        EXPECT_EQ(result.exitCode, trelm::kExitUnreadable);
        ASSERT_EQ(result.errorLines().size(), 1u) << result.error;
        EXPECT_NE(result.error.find("times its size (a bomb?)"), std::string::npos) << result.error;
        // The count is read through bundles, so the test has to stop here if the run never set it.
        ASSERT_TRUE(platform.bundles);
        // The ratio can only be judged after a block has been written, hence 1 MiB of room above
        // the floor.
        EXPECT_LE(platform.bundles->bytesWritten(), trelm::kBundleRatioFloor + (1u << 20));
        // Refused, it leaves nothing, even while the run goes on.
        EXPECT_TRUE(std::filesystem::is_empty(unpackInto));
    }
}

TEST(Bundles, AGzOfOneLogIsReadAndABrokenBundleNamedInOneLine) {
    TempFolder folder;
    writeArchive(folder / "Trelm.log.gz", {{"data", logBytes({recordAt("00:100", "32", "record 1")})}}, true);
    TestPlatform platform;
    platform.unpackInto = folder / "unpacked";
    std::filesystem::create_directories(platform.unpackInto);
    const RunResult result = runReader({"--json", (folder / "Trelm.log.gz").u8string()}, platform);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1");
    // The name shown is that of the .gz without its ending, not the 'data' given to the entry. The
    // brace right after it shows that no field follows, such as a machine.
    EXPECT_NE(result.out.find(R"("file":"Trelm.log"})"), std::string::npos) << result.out;
    // Streamed as it is decompressed: nothing was unpacked anywhere.
    EXPECT_FALSE(platform.bundles) << "a single file's .gz was unpacked";
    // A backup's .gz is a backup; a broken one is one line.
    writeArchive(folder / "Trelm 12-22-2026 08-00-00.log.gz", {{"data", logBytes({recordAt("00:050", "32", "record 0")})}},
                 true);
    const RunResult both = runReader(
        {"--raw", (folder / "Trelm.log.gz").u8string(), (folder / "Trelm 12-22-2026 08-00-00.log.gz").u8string()},
        platform);
    // Record 0 (50 ms) is older than record 1 (100 ms) and stands in a dated backup, yet it comes
    // second because its file was named second.
    EXPECT_EQ(joined(shownRecords(both.lines())), "1,0") << "files named on their own are read as given";
    // The first two bytes are gzip's signature, so the file passes for gzip at first sight. The
    // blank after them stands where the compression method belongs and is no valid one.
    writeFile(folder / "broken.log.gz", "\x1f\x8b not really");
    const RunResult brokenGz = runReader({"--raw", (folder / "broken.log.gz").u8string()}, platform);
    EXPECT_EQ(brokenGz.exitCode, trelm::kExitUnreadable);
    ASSERT_EQ(brokenGz.errorLines().size(), 1u) << brokenGz.error;

    // The signature of a zip's first entry with no usable header behind it.
    writeFile(folder / "broken.zip", "PK\x03\x04 not really");
    const RunResult broken = runReader({"--raw", (folder / "broken.zip").u8string()}, platform);
    EXPECT_EQ(broken.exitCode, trelm::kExitUnreadable);
    ASSERT_EQ(broken.errorLines().size(), 1u) << broken.error;
    EXPECT_NE(broken.errorLines()[0].find("broken.zip: cannot be unpacked"), std::string::npos) << broken.error;
}

#else

// Built only without TRELM_HAS_BUNDLES, in place of all the tests above. The exit code is the one
// that a broken bundle gets where bundles can be read.
TEST(Bundles, TheWindowsBuildSaysToUnpackFirst) {
    TempFolder folder;
    writeFile(folder / "case.zip", "PK\x03\x04");
    const RunResult result = runReader({"--raw", (folder / "case.zip").u8string()});
    EXPECT_EQ(result.exitCode, trelm::kExitUnreadable);
    ASSERT_EQ(result.errorLines().size(), 1u) << result.error;
    EXPECT_NE(result.errorLines()[0].find("case.zip: a bundle; this trelm-log cannot read .zip or .gz files: unpack it first"),
              std::string::npos)
        << result.error;
}

#endif

}  // namespace
