#pragma once
// NetManager: one message handler's network side. It owns one connection
// manager (the socket thread), one HTTP manager and, while downloads are
// queued, one file downloader, and pumps their results to the handler on
// the main thread.
//
// Frame pump (Update, every frame while scheduled): at most one socket
// record per frame goes to the protocol delegate, in the order the socket
// thread posted them (0 message -> process, -99000 onConnectSuccess,
// -99001 onConnectFail, -99002 onConnectBroken); then one HTTP result to
// every HTTP delegate; then one finished download to onDownloaded, or the
// downloader is dropped once its worker has really ended and nothing waits.
//
// Life cycle: the owning handler creates it, calls init and run once, and
// before letting it go calls shutdown(), which ends the schedule and stops
// the socket thread (nothing relies on the destructor for that: the
// scheduler does not keep the object alive, so the order is explicit).
// Main thread only; the socket thread touches only the connection
// manager's own state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/net/HttpManager.h"
#include "core/net/SocketManager.h"
#include "engine/base/CCObject.h"

class IMessageProtocolDelegate;

namespace net {
class Downloader;
}

class NetManager : public engine::CCObject {
public:
    static const uint32_t kDeliveryBufferSize = 524288;

    // Reference counted: starts with one reference, which the creator owns.
    NetManager();
    ~NetManager() override;

    // Only the first call has effect.
    void init(IMessageProtocolDelegate* delegate, bool autoReconnect);
    // Starts the socket thread once; 1 when it runs. A failed start leaves
    // it not started, so the next call tries again.
    int run();
    bool isThreadStarted() const { return m_threadStarted; }
    // Unschedules the pump and stops the socket thread (bounded wait).
    void shutdown();

    void registerSocketProtocolDelegate(IMessageProtocolDelegate* delegate);
    void unregisterSocketProtocolDelegate(IMessageProtocolDelegate* delegate);
    void registerHttpProtocolDelegate(net::IHttpProtocolDelegate* delegate);
    void unregisterHttpProtocolDelegate(net::IHttpProtocolDelegate* delegate);

    bool addConnect(uint32_t connIndex, const char* host, uint16_t port);
    void reConnect(uint32_t connIndex, int32_t delaySecs);
    bool removeConnect(uint32_t connIndex);
    bool SendTo(uint32_t connIndex, const char* message, uint32_t length);
    // Valid only under the connection manager's lock (see SocketManager).
    net::ClientSocket* getConnectByIndex(uint32_t connIndex);
    void setSocketReconnectCount(int32_t count);
    std::string IPforConnIndex(uint32_t connIndex);
    uint16_t PortForConnIndex(uint32_t connIndex);

    // Queues a download (the finished record reaches onDownloaded); false
    // when an argument is missing or empty.
    bool Download(const char* url, const char* path, const char* name);

    int RequestHTTP(const char* url, const char* postData, uint32_t length, int tag);
    int RequestHTTP_GET(const char* url, int tag);

    // Notification callback: (state, canConnect) as engine integers.
    void onReceiveNetworkStateChange(engine::CCObject* state, engine::CCObject* canConnect);
    bool canConnect() const { return m_canConnect; }
    int lastNetworkState() const { return m_lastNetworkState; }

    // The frame pump (see above).
    void Update(float dt);

    net::SocketManager& socketManager() { return m_socketManager; }
    net::HttpManager& httpManager() { return m_httpManager; }

private:
    void pumpSocket();
    void pumpHttp();
    void pumpDownloads();
    void setScheduled(bool scheduled);

    net::SocketManager m_socketManager;
    net::HttpManager m_httpManager;
    IMessageProtocolDelegate* m_delegate = nullptr;
    std::vector<net::IHttpProtocolDelegate*> m_httpDelegates;
    std::unique_ptr<net::Downloader> m_downloader;
    std::unique_ptr<char[]> m_delivery;
    bool m_canConnect = true;
    int m_lastNetworkState = 0;
    bool m_initialised = false;
    bool m_threadStarted = false;
    bool m_scheduled = false;
};
