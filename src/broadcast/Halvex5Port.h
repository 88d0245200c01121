#pragma once

/* The messaging library's calls, as plain C functions: the seam between the
 * DLL and HalvexMessage5.dll. Halvex5Port.cpp is the only code that touches
 * the library's C++ classes, and it is compiled in the library's C++ ABI
 * (by default the MSVC ABI the maker builds it with), while the rest of the
 * DLL may come from another compiler; C calls (cdecl, plain pointers and
 * ints) mean the same to both.
 *
 * Nothing the library raises passes back through these functions: a fault or
 * a C++ exception in a call makes that call fail with a fault code (below)
 * in place of the library's own HalvexMessageErrorCode. The port allocates
 * nothing and needs no C or C++ runtime. */

#ifdef __cplusplus
extern "C" {
#endif

/* The library's dispatcher, as GetInstance hands it out. */
typedef struct Halvex5PortDispatcher Halvex5PortDispatcher;

/* Room for one SuiteMessage in the caller's own storage (the port checks at
 * compile time that the library's class fits). */
typedef struct Halvex5PortMessageRoom {
    void* slots[16];
} Halvex5PortMessageRoom;

/* Fault codes, never one of the library's results (which are 0 or small
 * positive numbers). A structured exception gives its own code, read as a
 * signed number: an access violation (0xC0000005) -1073741819, an MSVC C++
 * exception (0xE06D7363) -529697949. A C++ exception caught in a build for a
 * GNU-ABI library gives the latter too; an exception code that is not
 * negative as a signed number gives HALVEX5_PORT_OTHER_RAISE. */
#define HALVEX5_PORT_CPP_EXCEPTION ((int)0xE06D7363)
#define HALVEX5_PORT_OTHER_RAISE (-1)

/* IHalvexMessageDispatcher::SetConfig. */
int __cdecl halvex5PortSetConfig(const char* clientPrefix, const char* protocolVersion);
/* IHalvexMessageDispatcher::GetInstance; *dispatcher is null unless the
 * result is 0. */
int __cdecl halvex5PortGetInstance(Halvex5PortDispatcher** dispatcher);
/* The dispatcher's readiness query: 1 ready, 0 not ready or faulted. */
int __cdecl halvex5PortIsReady(Halvex5PortDispatcher* dispatcher);
/* SuiteMessage::TYPE_PREFIX. */
const char* __cdecl halvex5PortTypePrefix(void);
/* SuiteMessage's constructor, in room; on a result other than 0 no message
 * was made and room must not be used. */
int __cdecl halvex5PortConstructMessage(Halvex5PortMessageRoom* room, const char* type);
/* SuiteMessage::SetPayload on the message in room; 0, or a fault code. */
int __cdecl halvex5PortSetPayload(Halvex5PortMessageRoom* room, const char* payload);
/* The dispatcher's send operation with the message in room. */
int __cdecl halvex5PortSend(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom* room);
/* SuiteMessage's destructor on the message in room. */
void __cdecl halvex5PortDestroyMessage(Halvex5PortMessageRoom* room);
/* IHalvexMessageDispatcher::ReleaseInstance. */
void __cdecl halvex5PortReleaseInstance(void);

#ifdef __cplusplus
}
#endif
