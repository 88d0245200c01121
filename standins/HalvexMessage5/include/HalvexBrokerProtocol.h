#pragma once

#include <cstdint>

// What travels between the stand-in messaging library and the stand-in
// broker: one byte-mode pipe per client; each message is a frame of
//   uint32 little-endian type length, type bytes,
//   uint32 little-endian payload length, payload bytes.
namespace halvex_broker {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\OrmikIPCBroker";
// Larger frames are refused by the broker, which then drops the client.
constexpr std::uint32_t kMaxFieldBytes = 1u << 20;

}  // namespace halvex_broker
