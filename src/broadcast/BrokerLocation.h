#pragma once

// Where the machine's message broker is installed below a Common Files
// folder, and its program's name: the broker check looks for it there, and
// the tests and the bench install the stand-in broker there.
namespace halvex {

constexpr wchar_t kBrokerFolderBelowCommonFiles[] = L"\\Ormik\\Yarv\\Trelm\\IPC";
constexpr wchar_t kBrokerFileName[] = L"OrmikIPCBroker.exe";

}  // namespace halvex
