#pragma once
// How a connection's byte stream is cut into messages: given the unframed
// bytes at the start of a message, say how long the whole message is.
// Implemented by the two message formats (MsgFormatG::frameRule(),
// MsgFormatT::frameRule()) and by whatever a connection's handler uses.
//
// Threads: called on the socket thread; an implementation reads nothing that
// the main thread changes.
#include <cstdint>

namespace net {

class IFrameRule {
public:
    virtual ~IFrameRule() = default;
    // false: too few bytes to tell yet (keep them, wait for more). true: the
    // message's total length is in `total` (computed in 64 bits), or
    // kFrameCorrupt (NetLimits.h) when the header can never start a message.
    virtual bool parseBufferLen(uint32_t connIndex, const char* data, uint32_t available,
                                uint64_t& total) = 0;
};

// The framing rule of a message format with a static frame(data, available, total).
template <class Format>
class FormatFrameRule : public IFrameRule {
public:
    bool parseBufferLen(uint32_t, const char* data, uint32_t available, uint64_t& total) override {
        return Format::frame(data, available, total);
    }
};

}  // namespace net
