#pragma once

namespace testing_support {

// The payloads for the status "abc" and the caller id "xyz", written out
// once: every suite that sends them expects exactly these bytes.
constexpr char kSigninPayloadAbcXyz[] =
    "<QXRKSVStatus><Status>abc</Status> <CallerID>xyz</CallerID></QXRKSVStatus>";
constexpr char kSignoutPayloadAbc[] = "<QXRSIGNOUTStatus><Status>abc</Status></QXRSIGNOUTStatus>";

}  // namespace testing_support
