// Our stand-in for the machine's message broker: serves the messaging
// library's pipe for any number of clients and writes every message it
// receives as one line, "<type>\t<payload>" in UTF-8, to its output and,
// when asked, to a file.
//
//   OrmikIPCBroker [--output FILE] [--count N] [--seconds S] [--ready-file FILE]
//
// It stops on Ctrl-C, after N messages or after S seconds.
#include "HalvexBrokerProtocol.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::wstring outputFile;
    std::wstring readyFile;
    unsigned long count = 0;     // 0: no limit
    unsigned long seconds = 0;   // 0: no limit
};

HANDLE g_stop = nullptr;

BOOL WINAPI onConsoleControl(DWORD) {
    ::SetEvent(g_stop);
    return TRUE;
}

// Serialises output lines and counts messages.
class MessageSink {
public:
    explicit MessageSink(const Options& options) : limit_(options.count) {
        ::InitializeCriticalSection(&lock_);
        if (!options.outputFile.empty()) {
            file_ = ::CreateFileW(options.outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    ~MessageSink() {
        if (file_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file_);
        }
        ::DeleteCriticalSection(&lock_);
    }
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;

    bool hasFile() const { return file_ != INVALID_HANDLE_VALUE; }

    void deliver(const std::string& type, const std::string& payload) {
        const std::string line = type + "\t" + payload + "\n";
        ::EnterCriticalSection(&lock_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (file_ != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
        ++received_;
        const bool done = limit_ != 0 && received_ >= limit_;
        ::LeaveCriticalSection(&lock_);
        if (done) {
            ::SetEvent(g_stop);
        }
    }

private:
    CRITICAL_SECTION lock_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    unsigned long limit_;
    unsigned long received_ = 0;
};

bool readExactly(HANDLE pipe, void* buffer, DWORD size) {
    char* bytes = static_cast<char*>(buffer);
    while (size != 0) {
        DWORD read = 0;
        if (!::ReadFile(pipe, bytes, size, &read, nullptr) || read == 0) {
            return false;
        }
        bytes += read;
        size -= read;
    }
    return true;
}

bool readField(HANDLE pipe, std::string& field) {
    unsigned char header[4];
    if (!readExactly(pipe, header, sizeof header)) {
        return false;
    }
    const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
    if (length > halvex_broker::kMaxFieldBytes) {
        return false;
    }
    field.assign(length, '\0');
    return length == 0 || readExactly(pipe, &field[0], length);
}

void serveClient(HANDLE pipe, MessageSink* sink) {
    std::string type;
    std::string payload;
    while (readField(pipe, type) && readField(pipe, payload)) {
        sink->deliver(type, payload);
    }
    ::DisconnectNamedPipe(pipe);
    ::CloseHandle(pipe);
}

bool parse(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const wchar_t* value = argv[++i];
        if (name == L"--output") {
            options.outputFile = value;
        } else if (name == L"--ready-file") {
            options.readyFile = value;
        } else if (name == L"--count") {
            options.count = std::wcstoul(value, nullptr, 10);
        } else if (name == L"--seconds") {
            options.seconds = std::wcstoul(value, nullptr, 10);
        } else {
            return false;
        }
    }
    return true;
}

HANDLE newPipeInstance() {
    return ::CreateNamedPipeW(halvex_broker::kPipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, 0, 64 * 1024, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: OrmikIPCBroker [--output FILE] [--count N] [--seconds S] [--ready-file FILE]\n", stderr);
        return 2;
    }
    g_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    MessageSink sink(options);
    if (!options.outputFile.empty() && !sink.hasFile()) {
        std::fprintf(stderr, "OrmikIPCBroker: cannot open the output file (error %lu)\n", ::GetLastError());
        return 1;
    }

    HANDLE pipe = newPipeInstance();
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "OrmikIPCBroker: cannot serve the pipe (error %lu); is another broker running?\n",
                     ::GetLastError());
        return 1;
    }
    if (!options.readyFile.empty()) {
        ::CloseHandle(::CreateFileW(options.readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    std::fputs("OrmikIPCBroker: listening\n", stderr);

    const DWORD deadline = options.seconds != 0 ? options.seconds * 1000 : INFINITE;
    const ULONGLONG started = ::GetTickCount64();
    HANDLE connected = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> clients;
    for (;;) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = connected;
        ::ResetEvent(connected);
        bool ready = false;
        if (::ConnectNamedPipe(pipe, &overlapped)) {
            ready = true;
        } else if (::GetLastError() == ERROR_PIPE_CONNECTED) {
            ready = true;
        } else if (::GetLastError() == ERROR_IO_PENDING) {
            DWORD wait = INFINITE;
            if (deadline != INFINITE) {
                const ULONGLONG elapsed = ::GetTickCount64() - started;
                wait = elapsed >= deadline ? 0 : static_cast<DWORD>(deadline - elapsed);
            }
            HANDLE events[] = {g_stop, connected};
            const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, wait);
            if (which == WAIT_OBJECT_0 + 1) {
                DWORD ignored = 0;
                ready = ::GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != FALSE;
            } else {
                ::CancelIo(pipe);
                break;
            }
        }
        if (ready) {
            clients.emplace_back(serveClient, pipe, &sink);
        } else {
            ::CloseHandle(pipe);
        }
        if (::WaitForSingleObject(g_stop, 0) == WAIT_OBJECT_0) {
            pipe = INVALID_HANDLE_VALUE;
            break;
        }
        pipe = newPipeInstance();
        if (pipe == INVALID_HANDLE_VALUE) {
            break;
        }
    }
    if (pipe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(pipe);
    }
    // Clients still connected are not waited for.
    for (auto& client : clients) {
        client.detach();
    }
    std::fflush(stdout);
    ::ExitProcess(0);
}
