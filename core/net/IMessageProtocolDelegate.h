#pragma once
// What the network manager calls back on its message handler: received
// messages and connection events (main thread, from the frame pump), the
// framing rule (socket thread) and the two hand-offs nothing raises today.
//
// Everything defaults to doing nothing; the framing rule defaults to format
// G's (the length at offset 0 plus the 24-byte header). A handler speaking
// another format overrides parseBufferLen with that format's rule; it must
// read nothing the main thread changes.
#include <cstdint>

#include "core/net/IFrameRule.h"
#include "core/net/MsgFormatG.h"

namespace net {
struct stDownloadUrl;
}

class IMessageProtocolDelegate : public net::IFrameRule {
public:
    ~IMessageProtocolDelegate() override = default;

    virtual void process(uint32_t connIndex, const char* message, uint32_t length) {
        (void)connIndex, (void)message, (void)length;
    }
    virtual void onConnectSuccess(uint32_t connIndex) { (void)connIndex; }
    virtual void onConnectFail(uint32_t connIndex) { (void)connIndex; }
    virtual void onConnectBroken(uint32_t connIndex) { (void)connIndex; }
    bool parseBufferLen(uint32_t connIndex, const char* data, uint32_t available, uint64_t& total) override {
        (void)connIndex;
        return net::MsgFormatG::frame(data, available, total);
    }
    virtual void onException(const char* text) { (void)text; }
    virtual void onDownloaded(const net::stDownloadUrl& record) { (void)record; }
};
