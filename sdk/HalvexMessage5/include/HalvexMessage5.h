#pragma once

// HalvexMessage5: the maker's messaging library, as hosts build against it.
// Its interface is C++ classes, so the names a program imports from
// HalvexMessage5.dll are those of the compiler that built the library: the
// maker builds it with Visual C++ (the MSVC ABI: __thiscall members, MSVC
// name mangling and vtable layout). A program must call it from code of the
// same ABI.
//
// The header includes nothing and needs no C or C++ library, so that code
// compiled without one (clang-cl /Zl, say) can use it.
//
// HALVEX_MESSAGE5_BUILD: the library itself is being built (exports).
// HALVEX_MESSAGE5_STATIC: the library's sources are linked into the program
// (tests of the library); otherwise its classes are imported from the DLL.

#if defined(HALVEX_MESSAGE5_STATIC)
#define HALVEX_MESSAGE5_API
#elif defined(HALVEX_MESSAGE5_BUILD)
#define HALVEX_MESSAGE5_API __declspec(dllexport)
#else
#define HALVEX_MESSAGE5_API __declspec(dllimport)
#endif

// Results of the library's calls; 0 is success, everything else a failure.
enum HalvexMessageErrorCode {
    HALVEX_MESSAGE_SUCCESS = 0,
    HALVEX_MESSAGE_INVALID_ARGUMENT = 1,
    HALVEX_MESSAGE_NOT_CONFIGURED = 2,
    HALVEX_MESSAGE_NOT_CONNECTED = 3,
    HALVEX_MESSAGE_SEND_FAILED = 4,
    HALVEX_MESSAGE_OUT_OF_MEMORY = 5,
    HALVEX_MESSAGE_TOO_LARGE = 6,
};

namespace ormik {
namespace halvex {
namespace api5 {

// A typed message with a text payload. Copies both texts; a message whose
// type or payload could not be copied is incomplete and is never sent.
class HALVEX_MESSAGE5_API SuiteMessage {
public:
    explicit SuiteMessage(const char* type);
    virtual ~SuiteMessage();
    SuiteMessage(const SuiteMessage&) = delete;
    SuiteMessage& operator=(const SuiteMessage&) = delete;

    void SetPayload(const char* payload);
    const char* GetType() const;
    const char* GetPayload() const;
    // False when a copy failed for want of memory.
    bool IsComplete() const;

    // Begins every message type.
    static const char* const TYPE_PREFIX;

private:
    char* type_;
    char* payload_;
    bool complete_;
};

// The process-wide dispatcher. GetInstance and ReleaseInstance count its
// users; the connection to the broker closes with the last one.
class HALVEX_MESSAGE5_API IHalvexMessageDispatcher {
public:
    static HalvexMessageErrorCode SetConfig(const char* clientPrefix, const char* protocolVersion);
    static HalvexMessageErrorCode GetInstance(IHalvexMessageDispatcher** instance);
    static void ReleaseInstance();

    // Hands the message to the broker; the message stays the caller's.
    // Waits at most about a second for the broker to take it; a broker that
    // does not is dropped and the send fails.
    virtual HalvexMessageErrorCode Send(SuiteMessage& message) = 0;
    // True once connected to the broker; connects when not yet.
    virtual bool IsReady() = 0;

protected:
    constexpr IHalvexMessageDispatcher() = default;
    // Only the library ends its dispatcher.
    ~IHalvexMessageDispatcher() = default;
};

}  // namespace api5
}  // namespace halvex
}  // namespace ormik
