// The process-wide dispatcher: one connection to the broker, shared by
// every thread. Its lock guards only the connection pointer and the user
// count; connecting and writing happen outside it, so a broker that stalls
// never holds up another thread's GetInstance, ReleaseInstance or IsReady.
#include "HalvexMessage5.h"
#include "PipeConnection.h"

#include "platform/CriticalSection.h"

#include <memory>
#include <new>
#include <string>

namespace ormik::halvex::api5 {
namespace {

class PipeDispatcher final : public IHalvexMessageDispatcher {
public:
    HalvexMessageErrorCode Send(SuiteMessage& message) override {
        try {
            if (!message.IsComplete()) {
                return HALVEX_MESSAGE_OUT_OF_MEMORY;
            }
            std::string frame;
            if (!composeFrame(message.GetType(), message.GetPayload(), frame)) {
                return HALVEX_MESSAGE_TOO_LARGE;
            }
            const std::shared_ptr<PipeConnection> connection = connected();
            if (!connection) {
                return HALVEX_MESSAGE_NOT_CONNECTED;
            }
            const HalvexMessageErrorCode result = connection->write(frame);
            if (result != HALVEX_MESSAGE_SUCCESS) {
                forget(connection);
            }
            return result;
        } catch (const std::bad_alloc&) {
            return HALVEX_MESSAGE_OUT_OF_MEMORY;
        } catch (...) {
            return HALVEX_MESSAGE_SEND_FAILED;
        }
    }

    bool IsReady() override {
        try {
            return connected() != nullptr;
        } catch (...) {
            return false;
        }
    }

    // Users counted by GetInstance and ReleaseInstance; the connection
    // closes with the last (or with the last send still using it).
    void addUser() {
        platform::CriticalSectionLock hold(lock_);
        ++users_;
    }
    void dropUser() {
        std::shared_ptr<PipeConnection> closing;
        platform::CriticalSectionLock hold(lock_);
        if (users_ > 0 && --users_ == 0) {
            closing.swap(connection_);
        }
    }

private:
    // The current connection, connecting first when there is none or it
    // broke. Two threads may connect at once; the first to finish is kept.
    std::shared_ptr<PipeConnection> connected() {
        {
            platform::CriticalSectionLock hold(lock_);
            if (connection_ && !connection_->broken()) {
                return connection_;
            }
        }
        std::shared_ptr<PipeConnection> fresh = PipeConnection::open();
        if (!fresh) {
            return nullptr;
        }
        std::shared_ptr<PipeConnection> replaced;
        platform::CriticalSectionLock hold(lock_);
        if (connection_ && !connection_->broken()) {
            return connection_;
        }
        replaced.swap(connection_);
        connection_ = fresh;
        return connection_;
    }

    void forget(const std::shared_ptr<PipeConnection>& broken) {
        std::shared_ptr<PipeConnection> closing;
        platform::CriticalSectionLock hold(lock_);
        if (connection_ == broken) {
            closing.swap(connection_);
        }
    }

    platform::CriticalSection lock_;
    std::shared_ptr<PipeConnection> connection_;
    unsigned users_ = 0;
};

// Built when the library is loaded: a function-local static would need the
// compiler's guard, whose lock outlives the library.
PipeDispatcher theDispatcher;

PipeDispatcher& dispatcher() { return theDispatcher; }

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
