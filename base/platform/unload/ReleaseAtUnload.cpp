// What the runtime linked into this DLL would keep after FreeLibrary, given
// back when the DLL is unloaded:
// - the per-thread keys (ThreadLibraryKeys.cpp), with what each thread
//   keeps under them;
// - the pool that the C++ runtime sets aside at load, so that an exception
//   can still be thrown when memory has run out, and never frees: 18.5 KiB
//   a load. Its own release function (there for leak checkers) gives it back.
//
// This object is built at load, before any of the DLL's process-wide
// objects, so it is destroyed after all of them, when nothing of the DLL
// runs or throws any more.
#include "platform/unload/ThreadLibraryKeys.h"

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct ReleaseAtUnload {
    ReleaseAtUnload() = default;
    ~ReleaseAtUnload() {
        platform::unload::releaseThreadLibraryKeys();
        __gnu_cxx::__freeres();
    }
};

ReleaseAtUnload releaseAtUnload;

}  // namespace
