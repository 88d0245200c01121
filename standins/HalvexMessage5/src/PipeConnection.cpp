#include "PipeConnection.h"

#include "HalvexBrokerProtocol.h"

#include <cstdint>
#include <cstring>

namespace ormik::halvex::api5 {
namespace {

void appendField(std::string& frame, const char* text, std::uint32_t length) {
    const char header[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    frame.append(header, sizeof header);
    frame.append(text, length);
}

}  // namespace

bool composeFrame(const char* type, const char* payload, std::string& frame) {
    const std::size_t typeLength = std::strlen(type);
    const std::size_t payloadLength = std::strlen(payload);
    if (typeLength > halvex_broker::kMaxFieldBytes || payloadLength > halvex_broker::kMaxFieldBytes) {
        return false;
    }
    frame.clear();
    frame.reserve(8 + typeLength + payloadLength);
    appendField(frame, type, static_cast<std::uint32_t>(typeLength));
    appendField(frame, payload, static_cast<std::uint32_t>(payloadLength));
    return true;
}

std::shared_ptr<PipeConnection> PipeConnection::open() {
    platform::UniqueHandle pipe(::CreateFileW(halvex_broker::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                              nullptr));
    platform::UniqueHandle writeDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!pipe.valid() || !writeDone.valid()) {
        return nullptr;
    }
    return std::make_shared<PipeConnection>(std::move(pipe), std::move(writeDone));
}

HalvexMessageErrorCode PipeConnection::write(const std::string& frame) {
    // Frames of different threads must not interleave. A thread waits here
    // at most for the time-out of the write ahead of it, after which the
    // connection is broken and every waiter fails at once.
    platform::CriticalSectionLock hold(writeLock_);
    if (broken_.load()) {
        return HALVEX_MESSAGE_SEND_FAILED;
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = writeDone_.get();
    ::ResetEvent(writeDone_.get());
    DWORD written = 0;
    const auto size = static_cast<DWORD>(frame.size());
    bool done = ::WriteFile(pipe_.get(), frame.data(), size, &written, &overlapped) != FALSE;
    if (!done && ::GetLastError() == ERROR_IO_PENDING) {
        if (::WaitForSingleObject(writeDone_.get(), halvex_broker::kSendTimeoutMs) == WAIT_OBJECT_0) {
            done = ::GetOverlappedResult(pipe_.get(), &overlapped, &written, FALSE) != FALSE;
        } else {
            // The broker does not read: give the write up. The frame may
            // be partly in the pipe, so the connection cannot be used again.
            ::CancelIo(pipe_.get());
            ::GetOverlappedResult(pipe_.get(), &overlapped, &written, TRUE);
            done = false;
        }
    }
    if (!done || written != size) {
        broken_.store(true);
        return HALVEX_MESSAGE_SEND_FAILED;
    }
    return HALVEX_MESSAGE_SUCCESS;
}

}  // namespace ormik::halvex::api5
