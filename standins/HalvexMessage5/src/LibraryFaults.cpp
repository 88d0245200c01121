/*
 * Turns one environment variable into a deliberate crash or exception at a chosen library call.
 * injectFault reads the variable afresh on every call, matches the text before the colon with the
 * name of the point it was called for, and then compares the rest with the known kinds. A value
 * that does not match exactly leaves the call undisturbed.
 */
#include "LibraryFaults.h"

#include "Kernel32Calls.h"

namespace ormik::halvex::api5 {
namespace {

constexpr wchar_t kFaultVariable[] = L"HALVEX_MESSAGE5_FAULT";
constexpr kernel32::Dword kValueChars = 64;

// What an MSVC C++ throw raises: the exception code and the magic number
// that _CxxThrowException passes first.
constexpr kernel32::Dword kMsvcCppExceptionCode = 0xE06D7363;
constexpr kernel32::Size kMsvcCppExceptionMagic = 0x19930520;

struct InjectedException {};

const wchar_t* pointName(FaultPoint point) {
    switch (point) {
    case FaultPoint::GetInstance: return L"GetInstance";
    case FaultPoint::IsReady: return L"IsReady";
    case FaultPoint::Send: return L"Send";
    // The one name that differs from its enumerator: a constructor is asked for by its class.
    case FaultPoint::Construct: return L"SuiteMessage";
    case FaultPoint::SetPayload: return L"SetPayload";
    }
    return L"";
}

// The rest of text after prefix, or null when text does not begin with it.
const wchar_t* after(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return nullptr;
        }
    }
    return text;
}

bool equal(const wchar_t* a, const wchar_t* b) {
    const wchar_t* rest = after(a, b);
    return rest != nullptr && *rest == L'\0';
}

void accessViolation() {
    // Volatile twice: on the pointer so that the compiler cannot rely on its being null, on the
    // target so that the store is not removed.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void throwAsTheLibraryWould() {
#if defined(_MSC_VER)
    const kernel32::Size arguments[3] = {kMsvcCppExceptionMagic, 0, 0};
    ::RaiseException(kMsvcCppExceptionCode, kernel32::kExceptionNoncontinuable, 3, arguments);
#else
    throw InjectedException{};
#endif
}

}  // namespace

void injectFault(FaultPoint point) {
    wchar_t value[kValueChars] = {};
    const kernel32::Dword length = ::GetEnvironmentVariableW(kFaultVariable, value, kValueChars);
    // 0 means unset or empty. For a value that does not fit, the call returns the size it needs,
    // terminator included, so 64 or more means that the buffer holds nothing usable.
    if (length == 0 || length >= kValueChars) {
        return;
    }
    const wchar_t* kind = after(value, pointName(point));
    // The colon must follow at once: at the point Send, "Send:throw" leaves ":throw", while
    // "Sender:throw" leaves "er:throw" and is ignored.
    if (kind == nullptr || *kind != L':') {
        return;
    }
    ++kind;
    if (equal(kind, L"fault")) {
        accessViolation();
    } else if (equal(kind, L"throw")) {
        throwAsTheLibraryWould();
    }
}

}  // namespace ormik::halvex::api5
