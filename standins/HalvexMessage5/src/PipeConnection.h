#pragma once

#include "HalvexMessage5.h"
#include "Win32Parts.h"

namespace ormik::halvex::api5 {

// One connection to the broker's pipe, counted: the dispatcher holds one
// reference and every send under way another, so a connection that the
// dispatcher drops stays open until its last write has returned. Frames are
// written whole, one at a time, each with a bounded wait; a connection whose
// write failed or timed out is broken for good and is replaced.
class PipeConnection {
public:
    // Connects, with one reference held by the caller; null when no broker
    // serves the pipe (or memory ran out). The broker may identify the
    // caller but never act as it.
    static PipeConnection* open();

    void addReference();
    // Closes and frees the connection with its last reference.
    void release();

    // HALVEX_MESSAGE_SUCCESS once the pipe took the whole frame within the
    // time-out, otherwise HALVEX_MESSAGE_SEND_FAILED and the connection is
    // broken.
    HalvexMessageErrorCode write(const char* frame, kernel32::Dword size);

    bool broken();

    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

private:
    PipeConnection(kernel32::Handle pipe, kernel32::Handle writeDone) : pipe_(pipe), writeDone_(writeDone) {}
    ~PipeConnection() = default;
    // Connections live on the process heap (see open and release): the
    // library has no C++ runtime of its own to allocate with.
    static void* operator new(kernel32::Size, void* memory) noexcept { return memory; }
    static void operator delete(void*, void*) noexcept {}

    kernel32::SrwLock writeLock_ = {};
    kernel32::SrwLock stateLock_ = {};
    OwnedHandle pipe_;
    OwnedHandle writeDone_;
    unsigned references_ = 1;
    bool broken_ = false;
};

// The frame for one message (see HalvexBrokerProtocol.h), on the heap, to be
// given back with freeMemory. HALVEX_MESSAGE_TOO_LARGE when a field is larger
// than the broker takes, HALVEX_MESSAGE_OUT_OF_MEMORY when it has no room.
HalvexMessageErrorCode composeFrame(const char* type, const char* payload, char** frame, kernel32::Dword* size);

}  // namespace ormik::halvex::api5
