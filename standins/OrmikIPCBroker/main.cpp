// Our stand-in for the machine's message broker: serves the messaging
// library's pipe for any number of clients and writes every message it
// receives as one JSON line (see JsonLine.h) to its standard output and,
// when asked, to a file. It stops on Ctrl-C, after N messages or after S
// seconds. Usage and exit codes: BrokerOptions.h.
#include "BrokerOptions.h"
#include "MessageSink.h"
#include "PipeServer.h"

#include "HalvexBrokerProtocol.h"
#include "platform/SystemErrorText.h"
#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum ExitCode { kStopped = 0, kFailed = 1, kUsage = 2 };

// A console handler gets no context of its own, so the stop event reaches it through this global.
// It must be set before the handler is registered.
HANDLE g_stop = nullptr;

// The system calls this on a thread of its own, so it only signals and leaves the stopping to the
// thread in run. Returning TRUE keeps the default handler from ending the process on Ctrl-C before
// the output is flushed.
BOOL WINAPI onConsoleControl(DWORD) {
    ::SetEvent(g_stop);
    return TRUE;
}

void complain(const std::wstring& text) {
    std::fputs(("OrmikIPCBroker: " + platform::wideToUtf8(text) + "\n").c_str(), stderr);
}

int run(const ormik_broker::BrokerOptions& options) {
    // Manual-reset and unset at first: once set it stays set, so one signal is seen by however
    // many threads wait on it.
    platform::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop.valid()) {
        complain(L"cannot create the stop event: " + platform::systemErrorText(::GetLastError()));
        return kFailed;
    }
    g_stop = stop.get();
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);

    // Declared before the server and so destroyed after it, because the server keeps a reference
    // to it.
    ormik_broker::MessageSink sink(stop.get(), options.count);
    if (!options.outputFile.empty() && !sink.openFile(options.outputFile)) {
        complain(L"cannot open the output file " + options.outputFile + L": " +
                 platform::systemErrorText(::GetLastError()));
        return kFailed;
    }

    ormik_broker::PipeServer server(sink, stop.get());
    unsigned long error = 0;
    switch (server.listen(error)) {
    case ormik_broker::PipeServer::Start::kListening: break;
    case ormik_broker::PipeServer::Start::kAlreadyServed:
        complain(std::wstring(L"another broker is already running on ") + halvex_broker::kPipeName);
        return kFailed;
    case ormik_broker::PipeServer::Start::kFailed:
        complain(std::wstring(L"cannot serve ") + halvex_broker::kPipeName + L": " + platform::systemErrorText(error));
        return kFailed;
    }
    // Created only once listen has succeeded, so whoever sees the file can count on the pipe being
    // there. The handle closes at the end of this block, leaving an empty file.
    if (!options.readyFile.empty()) {
        platform::UniqueHandle ready(::CreateFileW(options.readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!ready.valid()) {
            complain(L"cannot create the ready file " + options.readyFile + L": " +
                     platform::systemErrorText(::GetLastError()));
            return kFailed;
        }
    }
    std::fputs("OrmikIPCBroker: listening\n", stderr);

    // Zero seconds means no limit; 5 gives 5000 ms.
    const unsigned long timeoutMs = options.seconds != 0 ? options.seconds * 1000 : INFINITE;
    if (!server.serve(timeoutMs, error)) {
        complain(std::wstring(L"stopped serving ") + halvex_broker::kPipeName + L": " +
                 platform::systemErrorText(error));
        return kFailed;
    }
    // A failed write does not make serve return false, so it is asked for separately here and
    // still turns the exit code into 1.
    if (sink.failed()) {
        complain(L"some messages could not be written to the output");
        return kFailed;
    }
    return kStopped;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ormik_broker::BrokerOptions options;
    std::wstring error;
    if (!ormik_broker::parseBrokerOptions(std::vector<std::wstring>(argv + 1, argv + argc), options, error)) {
        complain(error);
        std::fputs(ormik_broker::kUsage, stderr);
        return kUsage;
    }
    // Help that was asked for goes to standard output with code 0, while a usage mistake prints
    // the same text to standard error with code 2.
    if (options.help) {
        std::fputs(ormik_broker::kUsage, stdout);
        return kStopped;
    }
    // By the time run returns, its server and sink have been destroyed. The streams are then
    // flushed by hand, because ExitProcess does not go through the normal return from wmain.
    const int code = run(options);
    std::fflush(stdout);
    std::fflush(stderr);
    // Clients still connected are not waited for.
    ::ExitProcess(static_cast<UINT>(code));
}
