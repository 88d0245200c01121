#pragma once

#include "HalvexVersion.h"

#include <cstddef>

// The fixed names and texts of the logging front end.
namespace yarv::logging {

// The channel key the logger hands its records to the target registry under,
// the application tag and the default target's channel. The log's file name
// is base/logformat's.
constexpr char kTargetChannelKeyUtf8[] = "QEL";
constexpr wchar_t kAppTag[] = L"QEL";
constexpr wchar_t kDefaultTargetName[] = L"QEL";

// The two lines every configure writes.
constexpr wchar_t kBuildVersionFormat[] = L"Build Version - %s";
constexpr wchar_t kBuildVersion[] = HALVEX_VERSION_WIDE_TEXT;  // project(VERSION) in CMakeLists.txt
constexpr wchar_t kVerbosityFormat[] = L"Logging Level verbosity Set  to %d";
constexpr int kVerbosity = 4;
constexpr std::size_t kBannerBufferChars = 1024;

// Messages of the free logging functions: at most 1022 characters survive.
constexpr std::size_t kLoggingCallBufferChars = 1024;
constexpr std::size_t kLoggingCallFormatterChars = 1023;

constexpr std::size_t kTempFolderBufferChars = 512;

}  // namespace yarv::logging
