#pragma once

#include "logformat/LogTime.h"

#include <cstddef>
#include <cstdint>

// The bounds and fixed texts of the page that --html writes.
namespace trelm {

// The table carries at most this many rows (records and lines that are not
// records), the first ones read. A live log of 10 MiB holds about 30,000
// records of the usual size, so the live log and two of its backups fit
// whole; at about 200 bytes a row the page stays near 20 MiB, which a
// browser parses and filters in about a second. Timeline and histogram
// count every record whatever this bound.
constexpr std::size_t kTableRowLimit = 100000;
// Past the bound, the newest rows take this share of it (a quarter); the
// WARN-and-above rows between them and the first rows may take as much as
// the bound again, so that a case's errors are in the table even where
// they are half of a large log.
constexpr std::size_t kNewestShareDivisor = 4;
// Where the page's suggested command names the span's start in its file's name.
constexpr char kSpanMark[] = "SPAN";
// Kinds of message the page lists, the most severe and frequent first.
constexpr std::size_t kPageKinds = 300;
// --html-rows may ask for more, up to this many.
constexpr std::size_t kTableRowCeiling = 1000000;
// And at most this many bytes of row text, so that a log of long messages
// still makes a page a browser opens.
constexpr std::size_t kTableByteLimit = 32u << 20;
// A message longer than this is cut in the table (at a whole UTF-8 character).
constexpr std::size_t kTableMessageBytes = 2000;

// Every other field the page carries (a pid, tid, tag, channel or further
// text) is cut at this many bytes (at a whole UTF-8 character), so that the
// names of the lanes and channels, which the table's bounds do not count,
// stay small too: together at most about 5 MiB.
constexpr std::size_t kPageFieldBytes = 256;

// One lane per process up to this many; the records of further processes
// share one lane, so the page stays readable and memory bounded.
constexpr std::size_t kLaneLimit = 256;
// Channel names listed per lane; more are counted.
constexpr std::size_t kLaneChannelLimit = 8;
// Further processes are still counted, up to this many distinct ids.
constexpr std::size_t kCountedExtraProcessLimit = 100000;

// Bins: the width grows along a ladder (each width a whole multiple of the
// one before, so bins merge exactly) until the span fits in this many bins.
constexpr std::size_t kBinLimit = 1500;
constexpr LogTime kFirstBinWidth = 10;  // milliseconds

// Kept per kind of problem (skipped files and the like), with a count of the rest.
constexpr std::size_t kProblemLimit = 100;

// The record the writer makes when its queue overflowed; its count is the number in it.
constexpr char kDroppedRecordsStart[] = "The log file was busy: ";
constexpr char kDroppedRecordsEnd[] = " records of this process were dropped.";

}  // namespace trelm

namespace trelm {

// Channel names are written once and named by number in the rows, up to this
// many names; rarer ones are written in full.
constexpr std::size_t kChannelNameLimit = 1000;

}  // namespace trelm
