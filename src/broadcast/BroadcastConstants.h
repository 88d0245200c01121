#pragma once

#include <cstddef>

// The fixed names, texts and limits of status broadcasting.
namespace halvex {

// Channel names, narrow for the narrow logging calls and wide for the wide ones.
constexpr char kEntryChannel[] = "halvexEventDispatcher";
constexpr wchar_t kEntryChannelWide[] = L"halvexEventDispatcher";
constexpr char kSenderChannel[] = "Halvex5EventHandler";
constexpr wchar_t kSenderChannelWide[] = L"Halvex5EventHandler";

// Entry point lines.
constexpr wchar_t kSigninArrived[] = L"Inside broadcastHalvexEvent...";
constexpr wchar_t kSigninWithoutStatus[] = L"Invalid status message to broadcastHalvexEvent quitting...";
constexpr char kDefaultAppId[] = "Taking appId as default in broadcastHalvexEvent";
constexpr wchar_t kSignoutArrived[] = L"Inside broadcastSignoutHalvexEvent...";
constexpr wchar_t kSignoutWithoutStatus[] = L"Invalid status message to broadcastSignoutHalvexEvent quitting...";

// Sender lines.
constexpr wchar_t kNoDispatcherFormat[] = L"Unable to create instance of Halvex5Dispatcher with error code %d";
constexpr char kPayloadSentFormat[] = "Halvex5 Message Payload: %s";

// The messaging library's configuration and the sender's waits.
constexpr char kClientPrefix[] = "QXR_";
constexpr char kProtocolVersion[] = "1.0";
constexpr int kReadinessRetries = 20;
// The library's results: 0 is success, every other value (its own codes and
// the messaging port's fault codes) a failure.
constexpr int kLibrarySuccess = 0;
constexpr unsigned long kReadinessPollMs = 50;
constexpr unsigned long kAfterSendPauseMs = 50;

// One kind of status message: its type, the pieces of its payload and the
// words of its log lines.
struct MessageKind {
    const char* typeName;
    const char* payloadOpening;  // followed by the status
    const char* statusClosing;   // followed by the caller id element, if any
    const char* payloadClosing;
    const char* notInstalledLine;
    const wchar_t* sendFailedFormat;
};

constexpr MessageKind kSigninStatus = {
    "com.ormik.qxr.QXRKSVStatus",
    "<QXRKSVStatus><Status>",
    "</Status>",
    "</QXRKSVStatus>",
    "OrmikIPCBroker not installed, halvex5 event for sign in sending failed.",
    L"Failed to send Halvex5 message QXRKSVStatus with error code %d",
};
constexpr char kCallerIdOpening[] = " <CallerID>";
constexpr char kCallerIdClosing[] = "</CallerID>";

constexpr MessageKind kSignoutStatus = {
    "com.ormik.qxr.QXRSIGNOUTStatus",
    "<QXRSIGNOUTStatus><Status>",
    "</Status>",
    "</QXRSIGNOUTStatus>",
    "OrmikIPCBroker not installed, halvex5 event for signout sending failed.",
    L"Failed to send Halvex5 message QXRSIGNOUTStatus with error code %d",
};

// Where the broker is looked for.
constexpr wchar_t kCommonFilesX86Variable[] = L"CommonProgramFiles(x86)";
constexpr wchar_t kCommonFilesVariable[] = L"CommonProgramFiles";
constexpr wchar_t kFallbackCommonFiles[] = L"C:\\Program Files\\Common Files";
constexpr wchar_t kBrokerRegistryKey[] = L"SOFTWARE\\Ormik\\Halvex\\5.0";
constexpr wchar_t kBrokerRegistryValue[] = L"OrmikIPCBroker";
constexpr std::size_t kRegistryValueChars = 260;

// Results of the broker check.
constexpr int kBrokerFound = 0;
constexpr int kBrokerNotFound = 6;
constexpr int kBrokerCheckFailed = 7;

}  // namespace halvex
