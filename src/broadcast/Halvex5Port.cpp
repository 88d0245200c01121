// Compiled in the ABI of HalvexMessage5.dll, with no C or C++ runtime: it
// includes only the library's header and its own, and calls only the
// library. Each call runs under a guard that turns whatever the library
// raises into a failed call (see Halvex5Port.h). Compilers of the MSVC ABI
// (cl, clang-cl) guard with __try/__except, which catches faults and the
// MSVC C++ exceptions alike; a GNU build, for a library built with MinGW,
// can catch only C++ exceptions.
#include "broadcast/Halvex5Port.h"

#include "HalvexMessage5.h"

#if defined(_MSC_VER)
// The intrinsic behind GetExceptionCode, declared as <excpt.h> does.
extern "C" unsigned long __cdecl _exception_code(void);
#endif

namespace {

using ormik::halvex::api5::IHalvexMessageDispatcher;
using ormik::halvex::api5::SuiteMessage;

static_assert(sizeof(SuiteMessage) <= sizeof(Halvex5PortMessageRoom), "a SuiteMessage must fit its room");
static_assert(alignof(SuiteMessage) <= alignof(Halvex5PortMessageRoom), "a SuiteMessage must fit its room");

#if defined(_MSC_VER)
// EXCEPTION_EXECUTE_HANDLER: whatever was raised, this frame handles it.
constexpr int kHandleEverything = 1;

int faultCode(unsigned long exceptionCode) {
    const int code = static_cast<int>(exceptionCode);
    return code < 0 ? code : HALVEX5_PORT_OTHER_RAISE;
}
#endif

// 0 when the call returned, otherwise the fault code.
template <typename Call>
int guarded(Call call) {
#if defined(_MSC_VER)
    __try {
        call();
    } __except (kHandleEverything) {
        return faultCode(_exception_code());
    }
#else
    try {
        call();
    } catch (...) {
        return HALVEX5_PORT_CPP_EXCEPTION;
    }
#endif
    return 0;
}

// The call's own result when it returned, otherwise the fault code.
template <typename Call>
int guardedResult(Call call) {
    int result = 0;
    const int fault = guarded([&] { result = call(); });
    return fault != 0 ? fault : result;
}

IHalvexMessageDispatcher* libraryDispatcher(Halvex5PortDispatcher* dispatcher) {
    return reinterpret_cast<IHalvexMessageDispatcher*>(dispatcher);
}

SuiteMessage* messageIn(Halvex5PortMessageRoom* room) { return reinterpret_cast<SuiteMessage*>(room); }

}  // namespace

// Constructs a message in its room, without <new> (which belongs to a
// runtime the port does without). The delete is the one a compiler with C++
// exceptions pairs with it; the constructor runs under the guard and throws
// nothing past it.
void* operator new(decltype(sizeof(0)), Halvex5PortMessageRoom* room) noexcept { return room; }
void operator delete(void*, Halvex5PortMessageRoom*) noexcept {}

extern "C" {

int __cdecl halvex5PortSetConfig(const char* clientPrefix, const char* protocolVersion) {
    return guardedResult(
        [&] { return static_cast<int>(IHalvexMessageDispatcher::SetConfig(clientPrefix, protocolVersion)); });
}

int __cdecl halvex5PortGetInstance(Halvex5PortDispatcher** dispatcher) {
    IHalvexMessageDispatcher* instance = nullptr;
    const int result =
        guardedResult([&] { return static_cast<int>(IHalvexMessageDispatcher::GetInstance(&instance)); });
    *dispatcher = result == HALVEX_MESSAGE_SUCCESS ? reinterpret_cast<Halvex5PortDispatcher*>(instance) : nullptr;
    return result;
}

int __cdecl halvex5PortIsReady(Halvex5PortDispatcher* dispatcher) {
    bool ready = false;
    guarded([&] { ready = libraryDispatcher(dispatcher)->IsReady(); });
    return ready ? 1 : 0;
}

const char* __cdecl halvex5PortTypePrefix(void) { return SuiteMessage::TYPE_PREFIX; }

int __cdecl halvex5PortConstructMessage(Halvex5PortMessageRoom* room, const char* type) {
    return guarded([&] { new (room) SuiteMessage(type); });
}

int __cdecl halvex5PortSetPayload(Halvex5PortMessageRoom* room, const char* payload) {
    return guarded([&] { messageIn(room)->SetPayload(payload); });
}

int __cdecl halvex5PortSend(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom* room) {
    return guardedResult([&] { return static_cast<int>(libraryDispatcher(dispatcher)->Send(*messageIn(room))); });
}

void __cdecl halvex5PortDestroyMessage(Halvex5PortMessageRoom* room) {
    // As for a message of automatic storage: the complete object's
    // destructor, called directly.
    guarded([&] { messageIn(room)->SuiteMessage::~SuiteMessage(); });
}

void __cdecl halvex5PortReleaseInstance(void) {
    guarded([] { IHalvexMessageDispatcher::ReleaseInstance(); });
}

}  // extern "C"
