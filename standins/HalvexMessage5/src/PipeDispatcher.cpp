// The process-wide dispatcher: one pipe to the broker, shared by every thread.
#include "HalvexBrokerProtocol.h"
#include "HalvexMessage5.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace ormik::halvex::api5 {
namespace {

class Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
    ~Lock() { ::LeaveCriticalSection(&section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

class PipeDispatcher final : public IHalvexMessageDispatcher {
public:
    PipeDispatcher() { ::InitializeCriticalSection(&lock_); }
    ~PipeDispatcher() override {
        disconnect();
        ::DeleteCriticalSection(&lock_);
    }

    HalvexMessageErrorCode Send(SuiteMessage& message) override {
        Lock lock(lock_);
        if (!connectLocked()) {
            return HALVEX_MESSAGE_NOT_CONNECTED;
        }
        if (!writeField(message.GetType()) || !writeField(message.GetPayload())) {
            disconnect();
            return HALVEX_MESSAGE_SEND_FAILED;
        }
        return HALVEX_MESSAGE_SUCCESS;
    }

    bool IsReady() override {
        Lock lock(lock_);
        return connectLocked();
    }

    // Users counted by GetInstance and ReleaseInstance; the pipe closes with the last.
    void addUser() {
        Lock lock(lock_);
        ++users_;
    }
    void dropUser() {
        Lock lock(lock_);
        if (users_ > 0 && --users_ == 0) {
            disconnect();
        }
    }

private:
    bool connectLocked() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            return true;
        }
        pipe_ = ::CreateFileW(halvex_broker::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return pipe_ != INVALID_HANDLE_VALUE;
    }

    void disconnect() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(pipe_);
            pipe_ = INVALID_HANDLE_VALUE;
        }
    }

    bool writeAll(const void* data, DWORD size) {
        const char* bytes = static_cast<const char*>(data);
        while (size != 0) {
            DWORD written = 0;
            if (!::WriteFile(pipe_, bytes, size, &written, nullptr) || written == 0) {
                return false;
            }
            bytes += written;
            size -= written;
        }
        return true;
    }

    bool writeField(const char* text) {
        const auto length = static_cast<std::uint32_t>(std::strlen(text));
        const unsigned char header[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length >> 16),
                                         static_cast<unsigned char>(length >> 24)};
        return writeAll(header, sizeof header) && writeAll(text, length);
    }

    CRITICAL_SECTION lock_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    unsigned users_ = 0;
};

PipeDispatcher& dispatcher() {
    static PipeDispatcher instance;
    return instance;
}

}  // namespace

IHalvexMessageDispatcher::IHalvexMessageDispatcher() = default;
IHalvexMessageDispatcher::~IHalvexMessageDispatcher() = default;

HalvexMessageErrorCode IHalvexMessageDispatcher::SetConfig(const char* clientPrefix, const char* protocolVersion) {
    // The stand-in keeps no configuration; it only insists on being given one.
    if (clientPrefix == nullptr || protocolVersion == nullptr) {
        return HALVEX_MESSAGE_INVALID_ARGUMENT;
    }
    return HALVEX_MESSAGE_SUCCESS;
}

HalvexMessageErrorCode IHalvexMessageDispatcher::GetInstance(IHalvexMessageDispatcher** instance) {
    if (instance == nullptr) {
        return HALVEX_MESSAGE_INVALID_ARGUMENT;
    }
    dispatcher().addUser();
    *instance = &dispatcher();
    return HALVEX_MESSAGE_SUCCESS;
}

void IHalvexMessageDispatcher::ReleaseInstance() { dispatcher().dropUser(); }

}  // namespace ormik::halvex::api5
