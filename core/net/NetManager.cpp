/*
 * Forwards connection, HTTP and download requests to the three workers, and hands their results to
 * the delegates from Update, on the thread that runs the scheduler. Requests return at once; what
 * became of them arrives in a later frame. init has to come before run, because the socket manager
 * does not start its thread until its queues are installed. Both init and shutdown may be called
 * again without effect.
 */
#include "core/net/NetManager.h"

#include <algorithm>

#include "core/net/IMessageProtocolDelegate.h"
#include "core/net/NetLimits.h"
#include "core/update/Downloader.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"

// The pump is scheduled before init and run. Until run succeeds pumpSocket returns at once, while
// HTTP results and downloads are already served.
NetManager::NetManager() : m_delivery(new char[kDeliveryBufferSize]) { setScheduled(true); }

NetManager::~NetManager() { shutdown(); }

// The flag lets shutdown run twice, once by the owner and once from the destructor, while the
// selector is removed from the scheduler only once.
void NetManager::setScheduled(bool scheduled) {
    if (scheduled == m_scheduled) return;
    engine::CCScheduler* scheduler = engine::CCDirector::sharedDirector()->getScheduler();
    if (scheduled)
        scheduler->scheduleSelector(VORN_SCHEDULE(NetManager::Update), this, 0, false);
    else
        scheduler->unscheduleSelector(VORN_SCHEDULE(NetManager::Update), this);
    m_scheduled = scheduled;
}

void NetManager::shutdown() {
    // The pump goes first, so no further frame calls into the parts that are stopped below.
    setScheduled(false);
    m_socketManager.stop();
    m_threadStarted = false;
    m_downloader.reset();  // stops and waits for its worker
}

void NetManager::init(IMessageProtocolDelegate* delegate, bool autoReconnect) {
    if (m_initialised) return;
    m_initialised = true;
    m_socketManager.init(autoReconnect);
    // The same object serves two threads: m_delegate receives the pump's callbacks, while the
    // registration below makes it the framing rule that the socket thread consults.
    m_delegate = delegate;
    m_socketManager.registerConnectProcessDelegate(delegate);
}

int NetManager::run() {
    // The socket manager answers 0 when its thread already runs, so the flag is what turns a
    // repeated call into 1 instead of an apparent failure.
    if (m_threadStarted) return 1;
    int started = m_socketManager.RunThread();
    m_threadStarted = started == 1;
    return started;
}

void NetManager::registerSocketProtocolDelegate(IMessageProtocolDelegate* delegate) {
    // The first delegate stays: another one is ignored until the current one unregisters.
    if (!m_delegate) m_delegate = delegate;
}

void NetManager::unregisterSocketProtocolDelegate(IMessageProtocolDelegate* delegate) {
    // Only the current delegate can clear the registration; null or another object changes
    // nothing.
    if (!delegate || delegate != m_delegate) return;
    m_delegate = nullptr;
    m_socketManager.registerConnectProcessDelegate(nullptr);
}

void NetManager::registerHttpProtocolDelegate(net::IHttpProtocolDelegate* delegate) {
    // A delegate is listed once at most, otherwise it would get the same result twice.
    if (delegate && std::find(m_httpDelegates.begin(), m_httpDelegates.end(), delegate) == m_httpDelegates.end())
        m_httpDelegates.push_back(delegate);
}

void NetManager::unregisterHttpProtocolDelegate(net::IHttpProtocolDelegate* delegate) {
    m_httpDelegates.erase(std::remove(m_httpDelegates.begin(), m_httpDelegates.end(), delegate),
                          m_httpDelegates.end());
}

bool NetManager::addConnect(uint32_t connIndex, const char* host, uint16_t port) {
    return m_socketManager.addConnect(connIndex, host, port);
}

void NetManager::reConnect(uint32_t connIndex, int32_t delaySecs) { m_socketManager.reConnect(connIndex, delaySecs); }

bool NetManager::removeConnect(uint32_t connIndex) { return m_socketManager.removeConnect(connIndex); }

// True means queued, not sent: the socket thread takes the record on a later pass. Without a live
// connection for connIndex the message is refused.
bool NetManager::SendTo(uint32_t connIndex, const char* message, uint32_t length) {
    return m_socketManager.SendMessage(connIndex, message, length);
}

net::ClientSocket* NetManager::getConnectByIndex(uint32_t connIndex) {
    return m_socketManager.getConnectByIndex(connIndex);
}

void NetManager::setSocketReconnectCount(int32_t count) { m_socketManager.setReconnectCount(count); }

std::string NetManager::IPforConnIndex(uint32_t connIndex) { return m_socketManager.IPforConnIndex(connIndex); }

uint16_t NetManager::PortForConnIndex(uint32_t connIndex) { return m_socketManager.PortForConnIndex(connIndex); }

bool NetManager::Download(const char* url, const char* path, const char* name) {
    if (!url || !*url || !path || !*path || !name || !*name) return false;
    if (!m_downloader) m_downloader.reset(new net::Downloader());
    // append takes the name first. All three arguments are strings, so the compiler would not
    // notice a swapped order.
    return m_downloader->append(name, url, path);
}

int NetManager::RequestHTTP(const char* url, const char* postData, uint32_t length, int tag) {
    return m_httpManager.RequestHTTP(url, postData, length, tag);
}

int NetManager::RequestHTTP_GET(const char* url, int tag) { return m_httpManager.RequestHTTP_GET(url, tag); }

void NetManager::onReceiveNetworkStateChange(engine::CCObject* state, engine::CCObject* canConnect) {
    // A null or differently typed argument gives a null cast result, which counts as state 0 and
    // as not able to connect.
    engine::CCInteger* stateValue = dynamic_cast<engine::CCInteger*>(state);
    engine::CCInteger* canValue = dynamic_cast<engine::CCInteger*>(canConnect);
    m_lastNetworkState = stateValue ? stateValue->getValue() : 0;
    bool can = canValue && canValue->getValue() >= 1;
    engine::log("[c++][NetManager]onReceiveNetworkStateChange: can_connect=%d, state=%d", can ? 1 : 0,
                m_lastNetworkState);
    if (can != m_canConnect) {
        engine::log("[c++][NetManager]onReceiveNetworkStateChange: can_connect changed to %d", can ? 1 : 0);
        m_canConnect = can;
    }
}

void NetManager::Update(float) {
    // The delegate may let go of this manager from inside a callback.
    retain();
    pumpSocket();
    pumpHttp();
    pumpDownloads();
    // This may free the object if the delegate gave up its reference, so no member may be touched
    // afterwards.
    release();
}

void NetManager::pumpSocket() {
    if (!m_threadStarted) return;
    uint32_t connIndex = 0;
    int32_t code = -1;
    // The largest delivered message, 524212 bytes, fits the 524288 bytes of m_delivery.
    int length = m_socketManager.PeekMessage(m_delivery.get(), kDeliveryBufferSize, connIndex, code);
    // The code decides, not the length: a connection event also has length 0, for example code
    // -99000 with no message, whereas -1 means there is nothing to deliver.
    if (code == -1) return;
    // PeekMessage has already taken the record off the queue, so without a delegate it is dropped,
    // not kept for a later frame.
    if (!m_delegate) return;
    switch (code) {
        case net::kRecvMessage:
            // The bytes are valid only during this call, since the next frame's record overwrites
            // the buffer.
            m_delegate->process(connIndex, m_delivery.get(), length > 0 ? static_cast<uint32_t>(length) : 0);
            break;
        case net::kRecvConnected: m_delegate->onConnectSuccess(connIndex); break;
        case net::kRecvConnectFailed: m_delegate->onConnectFail(connIndex); break;
        case net::kRecvBroken: m_delegate->onConnectBroken(connIndex); break;
        default: break;
    }
}

void NetManager::pumpHttp() {
    if (m_httpManager.pendingCount() <= 0) return;
    net::HttpResult result;
    if (m_httpManager.PeekMessage(m_httpManager.resultBuffer(), net::HttpManager::kResultBufferSize, result) < 0)
        return;
    std::vector<net::IHttpProtocolDelegate*> delegates = m_httpDelegates;  // callbacks may unregister
    // A delegate unregistered by an earlier callback in this loop still gets this result, so it
    // must stay alive until the loop ends.
    for (net::IHttpProtocolDelegate* d : delegates) d->onHttpResult(result);
}

void NetManager::pumpDownloads() {
    if (!m_downloader) return;
    if (m_downloader->getDownloadedSize() > 0) {
        net::stDownloadUrl record;
        if (m_downloader->peekDownloaded(record) && m_delegate) m_delegate->onDownloaded(record);
        // Leaving here keeps the downloader alive while records wait, even if its worker has
        // ended; resetting it now would lose them.
        return;
    }
    // Dropped only once its worker has really left the thread.
    if (m_downloader->isFinished()) m_downloader.reset();
}
