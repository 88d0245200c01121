/*
 * HalvexEventDispatcher.dll: announce the user's sign-in and sign-out state
 * to other applications on this machine.
 *
 * Both calls return at once with whether the request was accepted (it
 * carried a status); what happens to the message afterwards is recorded in
 * Trelm.log in the temporary folder. Texts are passed on byte for byte
 * (UTF-8 is expected); any pointer may be null. A call blocks its thread for
 * up to about a second while the message is handed to the broker.
 */
#ifndef HALVEX_EVENT_DISPATCHER_H
#define HALVEX_EVENT_DISPATCHER_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The library itself defines HALVEX_EVENT_DISPATCHER_BUILD. */
#ifdef HALVEX_EVENT_DISPATCHER_BUILD
#define HALVEX_EVENT_DISPATCHER_API
#else
#define HALVEX_EVENT_DISPATCHER_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sign-in status. appId is only tested for null; reserved1 and reserved2 are ignored.
 * False when status is null. */
HALVEX_EVENT_DISPATCHER_API bool __cdecl broadcastHalvexEvent(const char* appId, const char* status,
                                                              const char* callerId, const char* reserved1,
                                                              const char* reserved2);

/* Sign-out status. appId is not read. False when status is null. */
HALVEX_EVENT_DISPATCHER_API bool __cdecl broadcastHalvexEventForSignout(const char* appId, const char* status);

typedef bool(__cdecl* BroadcastHalvexEventFunction)(const char*, const char*, const char*, const char*,
                                                    const char*);
typedef bool(__cdecl* BroadcastHalvexEventForSignoutFunction)(const char*, const char*);

#ifdef __cplusplus
}
#endif

#endif
