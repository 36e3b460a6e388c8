#pragma once
// A received message taken apart by a decoder (MsgFormatG / MsgFormatT):
// the body and the header fields delivered to scripts.
//
// `body` points into the message that was decoded, or into `inflated` when
// the body was compressed; either way it is valid while both the message and
// this object are. Reusing one object for many messages keeps its inflate
// buffer (allocated on the first compressed body) instead of allocating one
// per message.
#include <cstdint>
#include <memory>

namespace net {

struct DecodedMsg {
    const char* body = nullptr;
    uint32_t length = 0;  // body length (inflated length for a compressed body)
    uint32_t msgId = 0;
    uint32_t type = 0;    // format G only
    uint32_t extra = 0;   // format G: the extra word when the body flag is 2, else 0
    bool wasInflated = false;
    std::unique_ptr<char[]> inflated;  // kInflateCapacity bytes once needed
};

}  // namespace net
