/*
 * Builds, measures and takes apart messages with a 16-byte big-endian header. The first word
 * counts the header as well as the body, so both frame and decode must refuse totals below 16.
 * Decoding copies nothing: the body stays a pointer into the message.
 */
#include "core/net/MsgFormatT.h"

#include <cinttypes>
#include <cstring>

#include "core/net/SerializeBuffer.h"
#include "engine/base/ByteOrder.h"
#include "engine/base/CCLog.h"

namespace net {

namespace {

// The wire is big-endian whatever the host is.
inline void putBE32(char* p, uint32_t v) { engine::storeBE32(p, v); }
inline uint32_t getBE32(const char* p) { return engine::loadBE32(p); }

}  // namespace

uint32_t MsgFormatT::encode(SerializeBuffer& out, uint32_t msgId, uint32_t userId, uint32_t sessionId,
                            const void* body, uint64_t length) {
    // Added in 64 bits, so the limit is tested before the total is narrowed to its 32-bit header
    // word.
    const uint64_t total = uint64_t(kHeaderSize) + length;
    if (total > out.maxMessage() || (length > 0 && !body)) {
        engine::log("doSerializeMsg refused: body len:[%" PRIu64 "] bigger than limit:[%u]", length,
                    out.maxMessage() >= kHeaderSize ? out.maxMessage() - kHeaderSize : 0u);
        out.setLength(0);
        return 0;
    }
    char* p = out.data();
    putBE32(p + 0, uint32_t(total));
    putBE32(p + 4, msgId);
    putBE32(p + 8, userId);
    putBE32(p + 12, sessionId);
    if (length > 0) std::memmove(p + kHeaderSize, body, size_t(length));  // the body may already lie in the buffer
    out.setLength(uint32_t(total));
    return uint32_t(total);
}

bool MsgFormatT::frame(const char* data, uint32_t available, uint64_t& total) {
    if (available < 4 || !data) return false;
    const uint32_t declared = getBE32(data);
    // A declared 10 is corrupt, while 16 is a valid message with an empty body.
    total = declared < kHeaderSize ? kFrameCorrupt : uint64_t(declared);
    return true;
}

IFrameRule& MsgFormatT::frameRule() {
    static FormatFrameRule<MsgFormatT> rule;
    return rule;
}

bool MsgFormatT::decode(const char* message, uint32_t length, DecodedMsg& out) {
    out.body = nullptr;
    out.length = 0;
    // This header has no such fields; zeroing them clears what an earlier decode left in a reused
    // object.
    out.type = 0;
    out.extra = 0;
    out.wasInflated = false;
    if (!message || length < kHeaderSize) return false;
    const uint32_t total = getBE32(message);
    // With length 40 and total 36 the body is 20 bytes and the last 4 are ignored. The user and
    // session ids are not passed on.
    if (total < kHeaderSize || total > length) return false;  // checked before subtracting
    out.msgId = getBE32(message + 4);
    out.body = message + kHeaderSize;
    out.length = total - kHeaderSize;
    return true;
}

}  // namespace net
