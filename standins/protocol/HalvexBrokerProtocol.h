#pragma once

// What travels between the stand-in messaging library and the stand-in
// broker: one byte-mode pipe per client; each message is a frame of
//   uint32 little-endian type length, type bytes,
//   uint32 little-endian payload length, payload bytes.
//
// It includes nothing: the library is also built in the MSVC ABI without any
// C or C++ library headers.
namespace halvex_broker {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\OrmikIPCBroker";
// Larger fields are refused by the broker, which then drops the client,
// and are not sent by the library.
constexpr unsigned int kMaxFieldBytes = 1u << 20;
// The bytes of a frame beside its two fields: the two length words.
constexpr unsigned int kFrameHeaderBytes = 8;
// How long the library waits for one frame to be taken by the pipe; a
// broker that does not read within it counts as gone.
constexpr unsigned long kSendTimeoutMs = 1000;

}  // namespace halvex_broker
