#pragma once

#include "MessageSink.h"

#include "platform/UniqueHandle.h"

#include <string>
#include <vector>

namespace ormik_broker {

// Serves the messaging library's pipe: one thread per connected client,
// each reading frames until its client goes or sends something that is not
// a frame. What one client does never harms another.
class PipeServer {
public:
    enum class Start { kListening, kAlreadyServed, kFailed };

    PipeServer(MessageSink& sink, HANDLE stopEvent) : sink_(sink), stopEvent_(stopEvent) {}
    // Sets the stop event and gives the client threads a moment to finish.
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the first instance of the pipe. Only one broker may serve it:
    // while another does, kAlreadyServed. On kFailed, `error` holds the
    // system's error code.
    Start listen(unsigned long& error);

    // Accepts clients until the stop event is set or `timeoutMs` (INFINITE:
    // none) has passed. False, with the system's error code, when the pipe
    // could no longer be served.
    bool serve(unsigned long timeoutMs, unsigned long& error);

    // Client threads that have not been reaped yet (finished ones are
    // reaped whenever a client connects).
    std::size_t clientThreads() const { return clients_.size(); }

private:
    HANDLE newInstance(bool first);
    void startClient(platform::UniqueHandle pipe);
    void reapFinishedClients();

    MessageSink& sink_;
    HANDLE stopEvent_;
    platform::UniqueHandle serving_;
    platform::UniqueHandle pipe_;
    std::vector<platform::UniqueHandle> clients_;
};

}  // namespace ormik_broker
