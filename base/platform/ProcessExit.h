#pragma once

namespace platform {

// True while the process is exiting: its other threads, and the thread
// pool's, are gone.
bool processIsExiting();

}  // namespace platform
