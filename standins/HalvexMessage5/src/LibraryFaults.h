#pragma once

// Faults on purpose, for the tests of a caller's guard: a build of the
// stand-in library with HALVEX_MESSAGE5_FAULTS defined (never the one that is
// shipped or installed) reads the environment variable
//   HALVEX_MESSAGE5_FAULT=<call>:<kind>
// with <call> one of GetInstance, IsReady, Send, SuiteMessage, SetPayload and
// <kind> "fault" (an access violation) or "throw" (a C++ exception of the
// library's ABI), and does it on entering that call. Every other build
// compiles the calls below to nothing.
namespace ormik::halvex::api5 {

enum class FaultPoint { GetInstance, IsReady, Send, Construct, SetPayload };

#if defined(HALVEX_MESSAGE5_FAULTS)
void injectFault(FaultPoint point);
#else
inline void injectFault(FaultPoint) {}
#endif

}  // namespace ormik::halvex::api5
