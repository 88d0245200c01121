#pragma once

// The fixed parts of the page, taken from the files in page/ when the
// program is built, with the SHA-256 (hex) of the style and the script that
// the page's Content-Security-Policy names: no other style or script runs.
namespace trelm::page {

extern const char kStyle[];
extern const char kStyleSha256Hex[];
extern const char kBody[];
extern const char kScript[];
extern const char kScriptSha256Hex[];

}  // namespace trelm::page
