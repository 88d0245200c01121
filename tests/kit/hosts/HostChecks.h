/* What a host built against the kit asks of the DLL, for every tool chain's
 * host alike. Plain C without the C runtime, so that a host with no runtime
 * library can run it too. */
#ifndef HALVEX_KIT_HOST_CHECKS_H
#define HALVEX_KIT_HOST_CHECKS_H

typedef void (*HostReportFunction)(const char* line);

/* Calls both exports as a host would; reports one line a call and returns
 * how many results differed from what the header promises. */
int runHostChecks(HostReportFunction report);

#endif
