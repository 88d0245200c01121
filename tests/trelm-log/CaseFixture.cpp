/*
 * Builds the logs of a three-machine case from one table whose row order is the time order. A
 * row's position gives its record both its second and its number, and its machine and backup flag
 * pick the file it goes to. The rows are first gathered per machine into two maps, then each
 * machine's folder gets its backup and its live log in one go. Since rows are appended in table
 * order, every file is in time order by itself, while the case as a whole is only so once the
 * files are merged.
 */
#include "CaseFixture.h"

#include <map>
#include <string>
#include <vector>

namespace trelm_test {

void writeThreeMachineCase(const std::filesystem::path& folder) {
    // A row inserted or moved renumbers all rows after it, and with them the record numbers that
    // the header lists and tests may expect.
    struct Record {
        const char* machine;
        bool backup;  // in the machine's backup, else its live log
        const char* level;
        const char* pid;
        const char* tid;
        const char* message;
    };
    // In time order; record N is the Nth, one second apart.
    const std::vector<Record> records = {
        {"PC-1", true, "INFO", "32", "36", "Build Version - 10.0.0.362"},
        {"PC-2", true, "INFO", "2412", "2416", "Build Version - 10.0.0.362"},
        {"PC-3", true, "INFO", "32", "40", "Build Version - 10.0.0.362"},
        {"PC-1", true, "ERROR", "32", "36", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed."},
        {"PC-2", true, "INFO", "2412", "2416", "Taking appId as default in broadcastHalvexEvent"},
        {"PC-3", true, "INFO", "32", "40", "Taking appId as default in broadcastHalvexEvent"},
        {"PC-2", true, "ERROR", "2412", "2416", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed."},
        // PC-2: pid 2412 has ended; its id is now a thread of process 3000.
        {"PC-2", false, "INFO", "3000", "2412", "Build Version - 10.0.0.362"},
        {"PC-1", false, "INFO", "32", "36", "Dispatcher ready"},
        {"PC-3", false, "WARN", "32", "40", "Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3"},
        {"PC-1", false, "INFO", "48", "52", "Build Version - 10.0.0.362"},
        // PC-2: a second process under id 2412.
        {"PC-2", false, "INFO", "2412", "2420", "Build Version - 10.0.0.362"},
        {"PC-2", false, "ERROR", "2412", "2420", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed."},
        {"PC-3", false, "INFO", "32", "40", "Dispatcher ready"},
        {"PC-1", false, "INFO", "48", "52", "Dispatcher ready"},
        {"PC-2", false, "WARN", "3000", "3004", "Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3"},
        {"PC-3", false, "INFO", "32", "40", "Dispatcher ready again"},
        {"PC-1", false, "INFO", "48", "52", "Dispatcher ready again"},
        {"PC-1", false, "FATAL", "48", "52", "OrmikIPCBroker not installed, halvex5 event for sign in sending failed."},
        {"PC-3", false, "INFO", "32", "40", "Dispatcher ready at last"},
    };
    std::map<std::string, std::vector<std::string>> backups;
    std::map<std::string, std::vector<std::string>> lives;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        RecordFields fields;
        char time[32];
        // Row index 0 becomes 09:00:01 and the last, index 19, becomes 09:00:20. The seconds are
        // the only part that moves, so the table can hold at most 59 rows before the time stops
        // being valid.
        std::snprintf(time, sizeof time, "12/22/26 09:00:%02zu:000", i + 1);
        fields.time = time;
        fields.level = r.level;
        fields.pid = r.pid;
        fields.tid = r.tid;
        fields.message = r.message;
        // Beside the message, so that the banners still name one version.
        fields.text5 = "record " + std::to_string(i + 1);
        (r.backup ? backups : lives)[r.machine].push_back(recordLine(fields));
    }
    for (const char* machine : {"PC-1", "PC-2", "PC-3"}) {
        const std::filesystem::path at = folder / "case" / machine;
        std::filesystem::create_directories(at);
        // The name's time fits the split: the last backup row is record 7 at 09:00:07, and the
        // live logs begin with record 8 at 09:00:08. A row moved across that border needs its flag
        // changed too.
        writeFile(at / "Trelm 12-22-2026 09-00-08.log", logBytes(backups[machine]));
        writeFile(at / "Trelm.log", logBytes(lives[machine]));
    }
}

}  // namespace trelm_test
