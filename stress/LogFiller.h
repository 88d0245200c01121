#pragma once

#include <string>

namespace stress {

// Appends whole numbered "fill" records to `log` (created with its mark when
// absent) until it has grown by at least `bytes`, in chunks of at most 2 MiB,
// each under the log's named mutex as any writer would. Returns how many
// records it wrote; they are numbered from 0 and tagged "fill".
unsigned appendFillerRecords(const std::wstring& log, long long bytes);

}  // namespace stress
