// The C++ runtime sets aside a pool at load, so that an exception can still
// be thrown when memory has run out, and never frees it: 18.5 KiB a load for
// a host that loads and frees the DLL again and again. Its own release
// function (there for leak checkers) gives it back.
//
// This object is built at load, before any of the DLL's process-wide
// objects, so it is destroyed after all of them, when nothing of the DLL
// throws any more.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct ExceptionPoolRelease {
    ExceptionPoolRelease() = default;
    ~ExceptionPoolRelease() { __gnu_cxx::__freeres(); }
};

ExceptionPoolRelease releaseAtUnload;

}  // namespace
