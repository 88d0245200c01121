/* A host in C: the user signs in, then out. Both calls return at once; what
 * became of each message is in Trelm.log. */
#include <stdio.h>

#include "HalvexEventDispatcher.h"

int main(void) {
    const bool signedIn = broadcastHalvexEvent("sample-host", "available", "caller-1", NULL, NULL);
    const bool signedOut = broadcastHalvexEventForSignout("sample-host", "offline");
    printf("sample_host_c: sign-in %s, sign-out %s\n", signedIn ? "accepted" : "rejected",
           signedOut ? "accepted" : "rejected");
    return signedIn && signedOut ? 0 : 1;
}
