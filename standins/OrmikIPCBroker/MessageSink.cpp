/*
 * Formats each message as a JSON line and writes it to standard output and the optional file. The
 * line is built before the lock is taken; both writes and the count happen under it, so lines from
 * different threads do not mix and have the same order in both places. A failed write is
 * remembered and does not stop later deliveries.
 */
#include "MessageSink.h"

#include "JsonLine.h"

namespace ormik_broker {
namespace {

bool writeAll(HANDLE target, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        DWORD written = 0;
        // Success with no bytes moved is treated as a failure, since the loop might otherwise
        // never end.
        if (!::WriteFile(target, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

// Standard output is written with WriteFile, byte for byte: no text-mode
// translation, so stdout and the file receive the same bytes.
MessageSink::MessageSink(HANDLE stopEvent, unsigned long limit)
    : stopEvent_(stopEvent), stdout_(::GetStdHandle(STD_OUTPUT_HANDLE)), limit_(limit) {}

bool MessageSink::openFile(const std::wstring& path) {
    // Append access without general write access makes the system put each write at the end of the
    // file, so existing lines are kept.
    file_.reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.valid();
}

void MessageSink::deliver(const std::string& type, const std::string& payload) {
    const std::string line = messageJsonLine(type, payload);
    bool done = false;
    {
        platform::CriticalSectionLock hold(lock_);
        // A process without a standard output skips this write, which does not count as a failure.
        if (usable(stdout_) && !writeAll(stdout_, line)) {
            failed_ = true;
        }
        if (file_.valid() && !writeAll(file_.get(), line)) {
            failed_ = true;
        }
        // Counted even when a write failed, so the limit still stops the broker.
        ++received_;
        done = limit_ != 0 && received_ >= limit_;
    }
    if (done) {
        ::SetEvent(stopEvent_);
    }
}

bool MessageSink::failed() const {
    platform::CriticalSectionLock hold(lock_);
    return failed_;
}

}  // namespace ormik_broker
