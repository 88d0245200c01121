// The process-wide dispatcher: one connection to the broker, shared by
// every thread. Its lock guards only the connection pointer and the user
// count; connecting and writing happen outside it, so a broker that stalls
// never holds up another thread's GetInstance, ReleaseInstance or IsReady.
#include "HalvexMessage5.h"
#include "LibraryFaults.h"
#include "PipeConnection.h"
#include "Win32Parts.h"

namespace ormik::halvex::api5 {
namespace {

class PipeDispatcher final : public IHalvexMessageDispatcher {
public:
    constexpr PipeDispatcher() = default;

    HalvexMessageErrorCode Send(SuiteMessage& message) override {
        injectFault(FaultPoint::Send);
        if (!message.IsComplete()) {
            return HALVEX_MESSAGE_OUT_OF_MEMORY;
        }
        char* frame = nullptr;
        kernel32::Dword size = 0;
        const HalvexMessageErrorCode composed = composeFrame(message.GetType(), message.GetPayload(), &frame, &size);
        if (composed != HALVEX_MESSAGE_SUCCESS) {
            return composed;
        }
        PipeConnection* connection = connected();
        HalvexMessageErrorCode result = HALVEX_MESSAGE_NOT_CONNECTED;
        if (connection != nullptr) {
            result = connection->write(frame, size);
            if (result != HALVEX_MESSAGE_SUCCESS) {
                forget(connection);
            }
            connection->release();
        }
        freeMemory(frame);
        return result;
    }

    bool IsReady() override {
        injectFault(FaultPoint::IsReady);
        PipeConnection* connection = connected();
        if (connection == nullptr) {
            return false;
        }
        connection->release();
        return true;
    }

    // Users counted by GetInstance and ReleaseInstance; the connection
    // closes with the last (or with the last send still using it).
    void addUser() {
        LockHold hold(lock_);
        ++users_;
    }
    void dropUser() {
        PipeConnection* closing = nullptr;
        {
            LockHold hold(lock_);
            if (users_ > 0 && --users_ == 0) {
                closing = connection_;
                connection_ = nullptr;
            }
        }
        if (closing != nullptr) {
            closing->release();
        }
    }

private:
    // The current connection with a reference for the caller, connecting
    // first when there is none or it broke; null without a broker. Two
    // threads may connect at once; the first to finish is kept.
    PipeConnection* connected() {
        {
            LockHold hold(lock_);
            if (PipeConnection* current = usableLocked()) {
                return current;
            }
        }
        PipeConnection* fresh = PipeConnection::open();
        if (fresh == nullptr) {
            return nullptr;
        }
        PipeConnection* replaced = nullptr;
        PipeConnection* kept = fresh;
        {
            LockHold hold(lock_);
            if (PipeConnection* current = usableLocked()) {
                kept = current;
                replaced = fresh;
            } else {
                replaced = connection_;
                connection_ = fresh;
                fresh->addReference();
            }
        }
        if (replaced != nullptr) {
            replaced->release();
        }
        return kept;
    }

    PipeConnection* usableLocked() {
        if (connection_ == nullptr || connection_->broken()) {
            return nullptr;
        }
        connection_->addReference();
        return connection_;
    }

    void forget(PipeConnection* broken) {
        PipeConnection* closing = nullptr;
        {
            LockHold hold(lock_);
            if (connection_ == broken) {
                closing = connection_;
                connection_ = nullptr;
            }
        }
        if (closing != nullptr) {
            closing->release();
        }
    }

    kernel32::SrwLock lock_ = {};
    PipeConnection* connection_ = nullptr;
    unsigned users_ = 0;
};

// Constant-initialised and trivially destroyed: the library runs no code
// at load or unload, which it could not without a C runtime of its own.
PipeDispatcher theDispatcher;

}  // namespace

HalvexMessageErrorCode IHalvexMessageDispatcher::SetConfig(const char* clientPrefix, const char* protocolVersion) {
    // The stand-in keeps no configuration; it only insists on being given one.
    if (clientPrefix == nullptr || protocolVersion == nullptr) {
        return HALVEX_MESSAGE_INVALID_ARGUMENT;
    }
    return HALVEX_MESSAGE_SUCCESS;
}

HalvexMessageErrorCode IHalvexMessageDispatcher::GetInstance(IHalvexMessageDispatcher** instance) {
    injectFault(FaultPoint::GetInstance);
    if (instance == nullptr) {
        return HALVEX_MESSAGE_INVALID_ARGUMENT;
    }
    theDispatcher.addUser();
    *instance = &theDispatcher;
    return HALVEX_MESSAGE_SUCCESS;
}

void IHalvexMessageDispatcher::ReleaseInstance() { theDispatcher.dropUser(); }

}  // namespace ormik::halvex::api5
