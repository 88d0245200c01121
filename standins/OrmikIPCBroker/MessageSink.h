#pragma once

#include "platform/CriticalSection.h"
#include "platform/UniqueHandle.h"

#include <string>

namespace ormik_broker {

// Where received messages go: one JSON line each, the same bytes to
// standard output and, when given, appended to a file. Counts the messages
// and sets the stop event once the limit is reached. Any thread may deliver.
class MessageSink {
public:
    MessageSink(HANDLE stopEvent, unsigned long limit);

    // Opens the file that receives a copy of every line; false (with the
    // system's error code left) when it cannot be opened.
    bool openFile(const std::wstring& path);

    void deliver(const std::string& type, const std::string& payload);

    // True once a line could not be written in full to the file or to
    // standard output: what the broker shows is then incomplete.
    bool failed() const;

private:
    mutable platform::CriticalSection lock_;
    HANDLE stopEvent_;
    HANDLE stdout_;
    platform::UniqueHandle file_;
    unsigned long limit_;
    unsigned long received_ = 0;
    bool failed_ = false;
};

}  // namespace ormik_broker
