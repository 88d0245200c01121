#pragma once

#include <string>

// Whether the machine's message broker is installed: 0 when its executable
// was found, 6 when not, 7 when the check itself failed. Never throws.
int checkIPCBrokerInstallation();

// The broker's path under the Common Files folder named by
// CommonProgramFiles(x86) (x86 true) or CommonProgramFiles.
std::wstring getDefaultIPCBrokerPath(bool x86);

// The path recorded at installation in the 64-bit registry view; true only
// when it was read and names OrmikIPCBroker.exe.
bool readIPCBrokerPathFromRegistry(std::wstring& path);

// True when the last component after a backslash, or else after a forward
// slash, is exactly OrmikIPCBroker.exe.
bool isIPCBrokerFileName(const std::wstring& path);
