/*
 * Builds, measures and takes apart messages with a 24-byte little-endian header. encode writes
 * header and body into the caller's SerializeBuffer, frame reads just the length word to tell
 * where a message ends, and decode checks a whole message and fills a DecodedMsg. A plain body is
 * handed out as a pointer into the message, a compressed one is inflated into a buffer that the
 * DecodedMsg keeps.
 */
#include "core/net/MsgFormatG.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/net/SerializeBuffer.h"
#include "engine/base/ByteOrder.h"
#include "engine/base/CCLog.h"

namespace net {

namespace {

// Explicit byte order: the wire is little-endian whatever the host is.
inline void put16(char* p, uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
inline void put32(char* p, uint32_t v) { engine::storeLE32(p, v); }
// Without the unsigned view, a byte of 0x80 or more could sign-extend and spoil the upper bits.
inline uint32_t get16(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8;
}
inline uint32_t get32(const char* p) { return engine::loadLE32(p); }

}  // namespace

uint32_t MsgFormatG::encode(SerializeBuffer& out, uint32_t msgId, uint32_t type, int32_t district,
                            int32_t netGroup, const void* body, uint64_t length) {
    // In 32 bits a length of 0xFFFFFFF0 plus 24 would wrap to 8 and pass the limit test.
    const uint64_t total = uint64_t(kHeaderSize) + length;
    if (total > out.maxMessage() || (length > 0 && !body)) {
        // The logged limit is the room left for a body; the comparison keeps it from wrapping when
        // maxMessage is below 24.
        engine::log("doSerializeMsg refused: body len:[%" PRIu64 "] bigger than limit:[%u]", length,
                    out.maxMessage() >= kHeaderSize ? out.maxMessage() - kHeaderSize : 0u);
        out.setLength(0);
        return 0;
    }
    char* p = out.data();
    put32(p + 0, uint32_t(length));
    put16(p + 4, uint32_t(district) & 0xFFFF);
    put16(p + 6, 1);
    p[8] = char(type & 0xFF);
    p[9] = char(uint32_t(netGroup) & 0xFF);
    put16(p + 10, msgId & 0xFFFF);
    put32(p + 12, 0);
    put32(p + 16, 0);
    put32(p + 20, 0);
    if (length > 0) std::memmove(p + kHeaderSize, body, size_t(length));  // the body may already lie in the buffer
    out.setLength(uint32_t(total));
    return uint32_t(total);
}

bool MsgFormatG::frame(const char* data, uint32_t available, uint64_t& total) {
    if (available < 5 || !data) return false;
    // A length word of 4294967295 gives 4294967319 here, not a wrapped 23. No value is reported as
    // corrupt, so the caller has to judge an oversized total.
    total = uint64_t(get32(data)) + kHeaderSize;
    return true;
}

IFrameRule& MsgFormatG::frameRule() {
    static FormatFrameRule<MsgFormatG> rule;
    return rule;
}

bool MsgFormatG::decode(const char* message, uint32_t length, DecodedMsg& out) {
    // Cleared before any check, so a reused object does not show the previous message's body after
    // a failure.
    out.body = nullptr;
    out.length = 0;
    out.wasInflated = false;
    if (!message || length < kHeaderSize) return false;
    const uint32_t bodyLen = get32(message);
    // The cast keeps a type such as 200 from turning negative where char is signed.
    const uint32_t type = uint8_t(message[8]);
    const uint32_t msgId = get16(message + 10);
    const uint32_t flag = get32(message + 16);
    const uint32_t extra = get32(message + 20);
    engine::log("c++ process pack >>>  [%d_%d]", int(type), int(msgId));
    // The length test above keeps this subtraction from wrapping. A 30-byte message may declare a
    // body of up to 6 bytes; 7 is refused.
    if (uint64_t(bodyLen) > uint64_t(length) - kHeaderSize) return false;  // never read past the message
    out.msgId = msgId;
    out.type = type;
    out.extra = flag == 2 ? extra : 0;
    const char* body = message + kHeaderSize;
    if (flag == 1) {
        engine::log("c++ is ready pack zip %lu ... len %lu", (unsigned long)kInflateCapacity,
                    (unsigned long)bodyLen);
        if (!out.inflated) {
            out.inflated.reset(new (std::nothrow) char[kInflateCapacity]);
            if (!out.inflated) return false;
        }
        // Goes in as the room available and comes back as the inflated size.
        uLongf outLen = kInflateCapacity;
        int rc = uncompress(reinterpret_cast<Bytef*>(out.inflated.get()), &outLen,
                            reinterpret_cast<const Bytef*>(body), uLong(bodyLen));
        if (rc != Z_OK) {
            std::fputs("c++ net zip error\n", stdout);
            std::fprintf(stdout, "c++ net zip error [%d]\n", rc);
            std::fflush(stdout);
            return false;
        }
        engine::log("zip sucess len .. %lu", (unsigned long)outLen);
        out.body = out.inflated.get();
        out.length = uint32_t(outLen);
        out.wasInflated = true;
        return true;
    }
    out.body = body;
    out.length = bodyLen;
    return true;
}

}  // namespace net
