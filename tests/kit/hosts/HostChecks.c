/*
 * Runs a fixed table of sign-in and sign-out calls against the DLL's two exports and compares each
 * result with the acceptance its row expects. Text leaves through the caller's report function, as
 * whole string literals, so nothing here needs formatting or a runtime library. A new check is a
 * new table row.
 */
#include "HostChecks.h"

#include "HalvexEventDispatcher.h"

typedef enum { kSignin, kSignout } HostCall;

typedef struct {
    const char* name;
    HostCall call;
    const char* appId;
    const char* status;
    /* Not passed on for kSignout rows. */
    const char* callerId;
    bool accepted;
} HostCase;

/* A missing broker or a failed send still counts as accepted: only a null
 * status is refused. */
static const HostCase kCases[] = {
    {"signin with status and caller id", kSignin, "kit-host", "available", "caller-1", true},
    {"signin with an empty status", kSignin, 0, "", 0, true},
    {"signin without a status", kSignin, "kit-host", 0, "caller-1", false},
    {"signout with status", kSignout, "kit-host", "offline", 0, true},
    {"signout without a status", kSignout, 0, 0, 0, false},
};

int runHostChecks(HostReportFunction report) {
    int failures = 0;
    unsigned i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const HostCase* c = &kCases[i];
        const bool accepted = c->call == kSignin
                                  ? broadcastHalvexEvent(c->appId, c->status, c->callerId, 0, 0)
                                  : broadcastHalvexEventForSignout(c->appId, c->status);
        /* Reported after the call has returned, so if a call ends the process, the last name
           printed is that of the case before it. */
        report(c->name);
        if (accepted == c->accepted) {
            report(accepted ? "  accepted, as expected" : "  rejected, as expected");
        } else {
            report(accepted ? "  UNEXPECTED: accepted" : "  UNEXPECTED: rejected");
            ++failures;
        }
    }
    return failures;
}
