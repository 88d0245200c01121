#include "PipeServer.h"

#include "HalvexBrokerProtocol.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace ormik_broker {
namespace {

constexpr DWORD kInBufferBytes = 64 * 1024;
// How long the server waits for its client threads when it goes; they see
// the stop event at once unless they are delivering a message.
constexpr DWORD kClientStopWaitMs = 1000;
// Held by the broker that serves the pipe. The first pipe instance alone
// would tell a second broker that one is running, but Wine lets a second
// process create a "first" instance all the same.
constexpr wchar_t kServingMutexName[] = L"OrmikIPCBroker.serving";

// One connected client, owned by its thread.
struct Client {
    platform::UniqueHandle pipe;
    platform::UniqueHandle readDone;
    HANDLE stopEvent;
    MessageSink* sink;
};

// Reads exactly `size` bytes; false when the client went, the read failed
// or the broker is stopping.
bool readExactly(Client& client, void* buffer, DWORD size) {
    char* bytes = static_cast<char*>(buffer);
    while (size != 0) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = client.readDone.get();
        DWORD read = 0;
        if (!::ReadFile(client.pipe.get(), bytes, size, &read, &overlapped)) {
            if (::GetLastError() != ERROR_IO_PENDING) {
                return false;
            }
            HANDLE events[] = {client.readDone.get(), client.stopEvent};
            if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIo(client.pipe.get());
                ::GetOverlappedResult(client.pipe.get(), &overlapped, &read, TRUE);
                return false;
            }
            if (!::GetOverlappedResult(client.pipe.get(), &overlapped, &read, FALSE)) {
                return false;
            }
        }
        if (read == 0) {
            return false;
        }
        bytes += read;
        size -= read;
    }
    return true;
}

bool readField(Client& client, std::string& field) {
    unsigned char header[4];
    if (!readExactly(client, header, sizeof header)) {
        return false;
    }
    const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    if (length > halvex_broker::kMaxFieldBytes) {
        return false;
    }
    field.assign(length, '\0');
    return length == 0 || readExactly(client, &field[0], length);
}

DWORD WINAPI serveClient(void* parameter) {
    std::unique_ptr<Client> client(static_cast<Client*>(parameter));
    std::string type;
    std::string payload;
    while (readField(*client, type) && readField(*client, payload)) {
        client->sink->deliver(type, payload);
    }
    ::DisconnectNamedPipe(client->pipe.get());
    return 0;
}

}  // namespace

PipeServer::~PipeServer() {
    ::SetEvent(stopEvent_);
    const ULONGLONG started = ::GetTickCount64();
    for (const auto& thread : clients_) {
        const ULONGLONG elapsed = ::GetTickCount64() - started;
        ::WaitForSingleObject(thread.get(), elapsed >= kClientStopWaitMs ? 0 : static_cast<DWORD>(kClientStopWaitMs - elapsed));
    }
}

HANDLE PipeServer::newInstance(bool first) {
    const DWORD openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeW(halvex_broker::kPipeName, openMode,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, 0, kInBufferBytes, 0, nullptr);
}

PipeServer::Start PipeServer::listen(unsigned long& error) {
    serving_.reset(::CreateMutexW(nullptr, TRUE, kServingMutexName));
    if (!serving_.valid()) {
        error = ::GetLastError();
        return Start::kFailed;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        serving_.reset();
        return Start::kAlreadyServed;
    }
    pipe_.reset(newInstance(true));
    if (pipe_.valid()) {
        return Start::kListening;
    }
    error = ::GetLastError();
    // The first instance is refused with access denied while another
    // process serves the name.
    return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY ? Start::kAlreadyServed : Start::kFailed;
}

void PipeServer::reapFinishedClients() {
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [](const platform::UniqueHandle& thread) {
                                      return ::WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
                                  }),
                   clients_.end());
}

// A client whose thread cannot be started is dropped; the broker goes on.
void PipeServer::startClient(platform::UniqueHandle pipe) {
    auto client = std::make_unique<Client>();
    client->readDone.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!client->readDone.valid()) {
        ::DisconnectNamedPipe(pipe.get());
        return;
    }
    client->pipe = std::move(pipe);
    client->stopEvent = stopEvent_;
    client->sink = &sink_;
    HANDLE thread = ::CreateThread(nullptr, 0, serveClient, client.get(), 0, nullptr);
    if (thread == nullptr) {
        ::DisconnectNamedPipe(client->pipe.get());
        return;
    }
    client.release();
    clients_.emplace_back(thread);
}

bool PipeServer::serve(unsigned long timeoutMs, unsigned long& error) {
    const ULONGLONG started = ::GetTickCount64();
    platform::UniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected.valid()) {
        error = ::GetLastError();
        return false;
    }
    for (;;) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = connected.get();
        ::ResetEvent(connected.get());
        bool ready = false;
        // A client may connect before the broker waits for it, and may even
        // have written its messages and gone (ERROR_NO_DATA): what it wrote
        // is still in the pipe and is read like any other client's.
        const DWORD connectError = ::ConnectNamedPipe(pipe_.get(), &overlapped) ? ERROR_SUCCESS : ::GetLastError();
        if (connectError == ERROR_SUCCESS || connectError == ERROR_PIPE_CONNECTED || connectError == ERROR_NO_DATA) {
            ready = true;
        } else if (connectError == ERROR_IO_PENDING) {
            DWORD wait = INFINITE;
            if (timeoutMs != INFINITE) {
                const ULONGLONG elapsed = ::GetTickCount64() - started;
                wait = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
            }
            HANDLE events[] = {stopEvent_, connected.get()};
            if (::WaitForMultipleObjects(2, events, FALSE, wait) != WAIT_OBJECT_0 + 1) {
                DWORD ignored = 0;
                ::CancelIo(pipe_.get());
                ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
                return true;
            }
            DWORD ignored = 0;
            ready = ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) != FALSE;
        }
        // The next instance is made before this client is served, so that a
        // client coming right after this one finds a pipe waiting, as with a
        // broker that always has one open.
        const bool stopping = ::WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0;
        platform::UniqueHandle next(stopping ? nullptr : newInstance(false));
        const DWORD nextError = next.valid() ? ERROR_SUCCESS : ::GetLastError();
        if (ready) {
            reapFinishedClients();
            startClient(std::move(pipe_));
        }
        pipe_ = std::move(next);
        if (stopping) {
            return true;
        }
        if (!pipe_.valid()) {
            error = nextError;
            return false;
        }
    }
}

}  // namespace ormik_broker
