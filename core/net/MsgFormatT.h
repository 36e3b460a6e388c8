#pragma once
// Format T: a 16-byte big-endian header and the body.
//
//   offset 0  u32 total length (16 + body length)
//          4  u32 message id
//          8  u32 user id
//         12  u32 session id
//
// A format T stream is framed by its own rule (the big-endian total at
// offset 0), not by format G's. Pure functions; any thread.
#include <cstdint>

#include "core/net/DecodedMsg.h"
#include "core/net/IFrameRule.h"
#include "core/net/NetLimits.h"

namespace net {

class SerializeBuffer;

class MsgFormatT {
public:
    static constexpr uint32_t kHeaderSize = 16;

    // Builds the message in `out` and returns its length (16 + length); a
    // message longer than out.maxMessage() is refused (0, a log line).
    static uint32_t encode(SerializeBuffer& out, uint32_t msgId, uint32_t userId, uint32_t sessionId,
                           const void* body, uint64_t length);

    // The framing rule: with at least 4 bytes, total = the word at offset 0;
    // a total below the header size is kFrameCorrupt. False with fewer bytes.
    static bool frame(const char* data, uint32_t available, uint64_t& total);
    static IFrameRule& frameRule();

    // Accepted only when 16 <= total <= length; the body is the total - 16
    // bytes behind the header. False: invalid data.
    static bool decode(const char* message, uint32_t length, DecodedMsg& out);
};

}  // namespace net
