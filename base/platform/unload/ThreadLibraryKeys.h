#pragma once

namespace platform::unload {

// Frees every key made through our pthread_key_create, running each key's
// destructor on every thread's value first (what the runtime keeps per
// thread, the exception state among it, is freed so). Only at unload, when
// nothing of the DLL runs any more.
void releaseThreadLibraryKeys() noexcept;

}  // namespace platform::unload
