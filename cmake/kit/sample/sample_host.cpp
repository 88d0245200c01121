// A host in C++: the calls behind a small class that owns the application's
// name and says a rejected request by an exception. It uses the C++ runtime
// (strings, streams, exceptions), which the kit's toolchain file links in.
#include <iostream>
#include <stdexcept>
#include <string>

#include "HalvexEventDispatcher.h"

namespace {

class Presence {
public:
    explicit Presence(std::string appId) : appId_(std::move(appId)) {}

    void signIn(const std::string& status, const std::string& callerId) const {
        require(broadcastHalvexEvent(appId_.c_str(), status.c_str(), callerId.c_str(), nullptr, nullptr),
                "sign-in");
    }

    void signOut(const std::string& status) const {
        require(broadcastHalvexEventForSignout(appId_.c_str(), status.c_str()), "sign-out");
    }

private:
    static void require(bool accepted, const char* what) {
        if (!accepted) {
            throw std::runtime_error(std::string(what) + " rejected");
        }
    }

    std::string appId_;
};

}  // namespace

int main() {
    try {
        const Presence presence("sample-host");
        presence.signIn("available", "caller-1");
        presence.signOut("offline");
        std::cout << "sample_host_cpp: sign-in accepted, sign-out accepted\n";
        return 0;
    } catch (const std::exception& error) {
        std::cout << "sample_host_cpp: " << error.what() << '\n';
        return 1;
    }
}
