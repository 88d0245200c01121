/*
 * Builds message frames and writes them to the broker's pipe with overlapped I/O, so that a
 * stalled reader costs a sender only a bounded wait. Two locks divide the state: writeLock_ is
 * held for a whole write, stateLock_ just for the moments that touch the reference count or the
 * broken flag, so broken() does not wait for a write under way. write takes stateLock_ while it
 * holds writeLock_; taking them in the opposite order elsewhere could deadlock.
 */
#include "PipeConnection.h"

#include "HalvexBrokerProtocol.h"

namespace ormik::halvex::api5 {
namespace {

// Writes the length as four bytes, lowest first, then the text without its terminator, and returns
// the position behind it. A length of 300 (0x12C) becomes 2C 01 00 00.
char* appendField(char* at, const char* text, unsigned int length) {
    for (int shift = 0; shift < 32; shift += 8) {
        *at++ = static_cast<char>((length >> shift) & 0xFF);
    }
    copyBytes(at, text, length);
    return at + length;
}

}  // namespace

HalvexMessageErrorCode composeFrame(const char* type, const char* payload, char** frame, kernel32::Dword* size) {
    const kernel32::Size typeLength = textLength(type);
    const kernel32::Size payloadLength = textLength(payload);
    // Both lengths are limited before they are added up and narrowed to 32 bits below.
    if (typeLength > halvex_broker::kMaxFieldBytes || payloadLength > halvex_broker::kMaxFieldBytes) {
        return HALVEX_MESSAGE_TOO_LARGE;
    }
    const kernel32::Size total = halvex_broker::kFrameHeaderBytes + typeLength + payloadLength;
    char* bytes = static_cast<char*>(allocateZeroed(total));
    if (bytes == nullptr) {
        return HALVEX_MESSAGE_OUT_OF_MEMORY;
    }
    char* at = appendField(bytes, type, static_cast<unsigned int>(typeLength));
    appendField(at, payload, static_cast<unsigned int>(payloadLength));
    *frame = bytes;
    *size = static_cast<kernel32::Dword>(total);
    return HALVEX_MESSAGE_SUCCESS;
}

PipeConnection* PipeConnection::open() {
    OwnedHandle pipe(::CreateFileW(halvex_broker::kPipeName, kernel32::kGenericWrite, 0, nullptr,
                                   kernel32::kOpenExisting, kernel32::kFlagOverlapped | kernel32::kIdentifyOnly,
                                   nullptr));
    // Manual reset: the event stays signalled after a wait, which is why write resets it before
    // each use.
    OwnedHandle writeDone(::CreateEventW(nullptr, 1, 0, nullptr));
    // On every early return from here the two owners close whatever was opened.
    if (!pipe.valid() || !writeDone.valid()) {
        return nullptr;
    }
    void* memory = allocateZeroed(sizeof(PipeConnection));
    if (memory == nullptr) {
        return nullptr;
    }
    // The handles are detached only once there is memory for the object that takes them over.
    return new (memory) PipeConnection(pipe.detach(), writeDone.detach());
}

void PipeConnection::addReference() {
    LockHold hold(stateLock_);
    ++references_;
}

void PipeConnection::release() {
    bool last = false;
    {
        LockHold hold(stateLock_);
        last = --references_ == 0;
    }
    // The hold has to end before this point, because the lock is a member of the object about to
    // be destroyed.
    if (last) {
        this->~PipeConnection();
        freeMemory(this);
    }
}

bool PipeConnection::broken() {
    LockHold hold(stateLock_);
    return broken_;
}

HalvexMessageErrorCode PipeConnection::write(const char* frame, kernel32::Dword size) {
    // Frames of different threads must not interleave. A thread waits here
    // at most for the time-out of the write ahead of it, after which the
    // connection is broken and every waiter fails at once.
    LockHold hold(writeLock_);
    if (broken()) {
        return HALVEX_MESSAGE_SEND_FAILED;
    }
    kernel32::Overlapped overlapped = {};
    overlapped.event = writeDone_.get();
    ::ResetEvent(writeDone_.get());
    kernel32::Dword written = 0;
    bool done = ::WriteFile(pipe_.get(), frame, size, &written, &overlapped) != 0;
    if (!done && ::GetLastError() == kernel32::kErrorIoPending) {
        // The system may use overlapped and written until the operation ends, and both live on
        // this stack. So after a time-out the cancelled write is still waited for before the
        // function returns.
        if (::WaitForSingleObject(writeDone_.get(), halvex_broker::kSendTimeoutMs) == kernel32::kWaitObject0) {
            done = ::GetOverlappedResult(pipe_.get(), &overlapped, &written, 0) != 0;
        } else {
            // The broker does not read: give the write up. The frame may
            // be partly in the pipe, so the connection cannot be used again.
            ::CancelIo(pipe_.get());
            ::GetOverlappedResult(pipe_.get(), &overlapped, &written, 1);
            done = false;
        }
    }
    // A short write counts as a failure too: the reader would take the start of the next frame for
    // the rest of this one.
    if (!done || written != size) {
        LockHold state(stateLock_);
        broken_ = true;
        return HALVEX_MESSAGE_SEND_FAILED;
    }
    return HALVEX_MESSAGE_SUCCESS;
}

}  // namespace ormik::halvex::api5
