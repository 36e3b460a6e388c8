#pragma once
// Format G, the game message format: a 24-byte little-endian header and the
// body.
//
//   offset 0  u32 body length L (with body flag 1: the compressed length)
//          4  u16 district        6  u16 header mark (1)
//          8  u8  message type    9  u8  net group
//         10  u16 message id     12  u32 reserved (0)
//         16  u32 body flag: 1 zlib-compressed body, 2 the extra word is
//             meaningful, anything else a plain body
//         20  u32 extra word
//
// Encoding, framing and decoding are pure functions of their arguments and
// may run on any thread (the socket thread frames, the main thread encodes
// and decodes). Decoding logs the lines the client has always logged.
#include <cstdint>

#include "core/net/DecodedMsg.h"
#include "core/net/IFrameRule.h"
#include "core/net/NetLimits.h"

namespace net {

class SerializeBuffer;

class MsgFormatG {
public:
    static constexpr uint32_t kHeaderSize = 24;

    // Builds the message (header as above, flag/extra/reserved 0) in `out`
    // and returns its length (24 + length). A message longer than
    // out.maxMessage() is refused: 0, a log line, nothing built. Only the low
    // 16 bits of district and msgId and the low 8 bits of type and netGroup
    // are sent.
    static uint32_t encode(SerializeBuffer& out, uint32_t msgId, uint32_t type, int32_t district,
                           int32_t netGroup, const void* body, uint64_t length);

    // The framing rule: with at least 5 bytes, total = L + 24; else false.
    static bool frame(const char* data, uint32_t available, uint64_t& total);
    // The same rule behind the framing interface.
    static IFrameRule& frameRule();

    // Takes one received message apart. Accepted only when the header is
    // complete and L fits in the bytes received; a compressed body must
    // inflate within kInflateCapacity bytes (a zlib error, -5 for a larger
    // body, is written to standard output as "c++ net zip error" and
    // "c++ net zip error [%d]"). False: invalid data, nothing delivered.
    static bool decode(const char* message, uint32_t length, DecodedMsg& out);
};

}  // namespace net
