#pragma once

#include "FixtureLog.h"

#include <filesystem>

namespace trelm_test {

// A support case of three machines, as a customer's bundle holds it:
// case/PC-1, case/PC-2 and case/PC-3, each with a dated backup and its live
// log, their records interleaved in time (09:00:00 to 09:00:59 of 12/22/26).
// Every record's fifth field is "record N", N rising with its time across
// the machines. PC-2's pid 2412 was two processes: the first ended (its id
// was then the thread id of pid 3000's record) and a second came under the
// same id; each wrote an ERROR. Pid 32 writes on PC-1 and on PC-3, two
// processes of two machines. Problems (WARN and above): records 4 (PC-1),
// 7 and 13 (PC-2), 10 (PC-3), 16 (PC-2), 19 (PC-1).
void writeThreeMachineCase(const std::filesystem::path& folder);

}  // namespace trelm_test
