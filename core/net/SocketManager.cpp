#include "core/net/SocketManager.h"

#include <sys/select.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/net/CMessageQueue.h"
#include "core/net/ClientSocket.h"
#include "core/net/IFrameRule.h"
#include "core/net/NetLimits.h"
#include "core/net/NetRecord.h"
#include "core/net/StreamFramer.h"
#include "core/work/AutoLock.h"
#include "core/work/CLock.h"
#include "core/work/Event.h"
#include "engine/base/CCLog.h"

namespace net {

namespace {

const int kIdleSleepMs = 100;
const int kBusySleepMs = 30;
const long kSelectTimeoutUs = 100;
// A connection holds at most this many unsent bytes; a script that queues
// more for a peer that does not read breaks that connection.
const size_t kSendBacklogLimit = 8u << 20;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The manager's state names it, so it is not file-local.
namespace socket_detail {

// One connection: its socket, the address it was added with (read by the
// address queries; never written after construction, unlike the socket's
// own copy, which open() rewrites on the socket thread) and its receive
// buffer (socket thread only, created once connected).
struct Connection {
    Connection(uint32_t i, const std::string& h, uint16_t p) : index(i), host(h), port(p), sock(h, p, SOCK_STREAM) {}
    const uint32_t index;
    const std::string host;
    const uint16_t port;
    ClientSocket sock;
    std::unique_ptr<StreamFramer> framer;
    // Bytes taken from the send queue and not written yet (socket thread
    // only): the socket is non-blocking, so a message the socket does not
    // take at once waits here instead of holding the thread.
    std::string out;
    size_t outPos = 0;
    int64_t lastProgressMs = 0;  // when bytes of `out` last went out (or it filled)
    std::atomic<uint64_t> backlog{0};  // out.size() - outPos, for the main thread
    bool hasBacklog() const { return outPos < out.size(); }
    // Set by removeConnect while the socket thread is opening it: the thread
    // then drops it without an event.
    std::atomic<bool> removed{false};
};

}  // namespace socket_detail
using socket_detail::Connection;

struct SocketManager::State {
    State() {
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
    }
    ~State() {
        for (auto& kv : live) delete kv.second;
        for (auto& kv : adding) delete kv.second;
        for (auto& kv : opening) delete kv.second;
        for (Connection* c : deleting) delete c;
    }

    // ---- guarded by lock
    work::CLock lock;
    std::map<uint32_t, Connection*> live;     // m_clientSocketMap
    std::map<uint32_t, Connection*> adding;   // to open on the next pass
    std::map<uint32_t, Connection*> opening;  // taken from adding, being opened by the socket thread
    std::vector<Connection*> deleting;        // to close and free on the next pass (socket thread)
    std::map<uint32_t, stReconnectSock> reconnecting;  // m_reconnectingMap
    std::map<uint32_t, stReconnectSock> addReconn;     // m_addReconnMap
    std::map<uint32_t, stReconnectSock> disconnected;  // m_disconnectedMap
    fd_set readSet, writeSet, exceptSet;  // master sets (write is never set)
    int maxSock = -1;
    int32_t reconnectLimit = kDefaultReconnectCount;
    int sendTimeoutMs = ClientSocket::kSendTimeoutMs;
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    bool autoReconnect = false;
    bool reconnectInProgress = false;
    bool allConnected = false;
    int connectedCount = 0;
    bool initialised = false;
    std::unique_ptr<char[]> staging;  // send records are built here (main thread, under the lock)

    // ---- lock-free
    CMessageQueue queues;  // send: main posts, socket thread peeks; receive: the opposite
    std::atomic<bool> running{false};
    std::atomic<IFrameRule*> rule{nullptr};
    work::Event wake;  // cuts a sleep short when stopping

    // ---- socket thread only: events the full receive queue refused, in order
    std::deque<std::pair<int32_t, uint32_t>> pendingEvents;

    // Main-thread operations (also used by the socket thread where noted).
    bool addConnect(uint32_t index, const char* host, uint16_t port);

    // The socket thread.
    void loop();
    void deletingPass();
    void reconnectionPass();
    void addingPass();
    void sendPass();
    void takeOneRecord();
    // Writes what the socket takes now; false when the connection broke
    // (an error, or no progress for the send time-out).
    bool flushOut(Connection* c, int64_t now, int timeoutMs);
    void receive();
    void rebuildSets();

    // Steps, under the lock, on the socket thread.
    void onConnect(Connection* c);
    void onConnectFailed(Connection* c);
    void onDisconnected(Connection* c);
    void post(int32_t code, uint32_t index);
    bool flushPending();

    // Helpers, under the lock.
    bool isLive(const Connection* c) const {
        auto it = live.find(c->index);
        return it != live.end() && it->second == c;
    }
    void clearBits(const Connection* c) {
        const int fd = c->sock.GetSocket();
        if (fd < 0 || fd >= FD_SETSIZE) return;
        FD_CLR(fd, &readSet);
        FD_CLR(fd, &writeSet);
        FD_CLR(fd, &exceptSet);
    }
    void recomputeMax() {
        maxSock = -1;
        for (auto& kv : live) {
            const int fd = kv.second->sock.GetSocket();
            if (fd > maxSock) maxSock = fd;
        }
    }
    // Takes a live connection out of the table and its descriptor out of the sets.
    void unlinkLive(Connection* c) {
        if (!isLive(c)) return;
        live.erase(c->index);
        clearBits(c);
        recomputeMax();
        if (c->sock.connected() && connectedCount > 0) --connectedCount;
        c->sock.setConnected(false);
    }
    stReconnectSock recordFor(const Connection* c) const {
        stReconnectSock r;
        r.host = c->host;
        r.port = c->port;
        r.timeMs = nowMs();
        return r;
    }
    // A send record for this index may still be sent later.
    bool mayConnect(uint32_t index) const {
        if (live.count(index) || adding.count(index) || addReconn.count(index) || reconnecting.count(index))
            return true;
        auto it = opening.find(index);
        return it != opening.end() && !it->second->removed.load();
    }
};

// ---------------------------------------------------------------- main thread

SocketManager::SocketManager() : m_s(new State) {}

SocketManager::~SocketManager() {
    if (IsThreadRunning() && !stop(kStopWaitMs)) {
        // Freeing now would pull the state from under the running thread.
        engine::log("[c++][SocketManager] socket thread did not leave; its state is kept");
        return;
    }
    delete m_s;
}

void SocketManager::init(bool autoReconnect) {
    work::AutoLock l(m_s->lock);
    m_s->autoReconnect = autoReconnect;
    if (m_s->initialised) return;
    m_s->staging.reset(new (std::nothrow) char[kSendStagingSize]);
    char* sendRing = new (std::nothrow) char[kSendRingSize];
    char* recvRing = new (std::nothrow) char[kRecvRingSize];
    if (!m_s->staging || !sendRing || !recvRing) {
        engine::log("[c++][SocketManager] init: out of memory");
        delete[] sendRing;
        delete[] recvRing;
        m_s->staging.reset();
        return;
    }
    m_s->queues.Install(kSendQueueType, sendRing, kSendRingSize);
    m_s->queues.Install(kRecvQueueType, recvRing, kRecvRingSize);
    m_s->initialised = true;
}

void SocketManager::registerConnectProcessDelegate(IFrameRule* delegate) {
    m_s->rule.store(delegate, std::memory_order_release);
}

bool SocketManager::addConnect(uint32_t connIndex, const char* host, uint16_t port) {
    return m_s->addConnect(connIndex, host, port);
}

bool SocketManager::State::addConnect(uint32_t index, const char* host, uint16_t port) {
    if (!host) return false;
    work::AutoLock l(lock);
    if (live.count(index)) {
        engine::log("client socket has find connindex[%d]", int(index));
        return false;
    }
    auto op = opening.find(index);
    if (adding.count(index) || (op != opening.end() && !op->second->removed.load())) {
        engine::log("adding socket has find connindex[%d]", int(index));
        return false;
    }
    adding[index] = new Connection(index, host, port);
    return true;
}

void SocketManager::reConnect(uint32_t connIndex, int32_t delaySecs) {
    State& s = *m_s;
    work::AutoLock l(s.lock);
    const int idx = int(connIndex);
    engine::log("reConnect connIndex:[%d] delaySecs:[%d]", idx, int(delaySecs));
    if (s.reconnecting.count(connIndex)) {
        engine::log("reConnect found connIndex:[%d] from m_reconnectingMap", idx);
        return;
    }
    stReconnectSock rec;
    auto d = s.disconnected.find(connIndex);
    auto c = s.live.find(connIndex);
    if (d != s.disconnected.end()) {
        engine::log("reConnect found connIndex:[%d] from m_disconnectedMap", idx);
        rec.host = d->second.host;
        rec.port = d->second.port;
    } else if (c != s.live.end()) {
        engine::log("reConnect found connIndex:[%d] from m_clientSocketMap", idx);
        rec.host = c->second->host;
        rec.port = c->second->port;
    } else {
        return;
    }
    rec.timeMs = nowMs();
    rec.delay = delaySecs;
    rec.attempts = 0;
    s.reconnectInProgress = true;
    s.addReconn[connIndex] = rec;
    engine::log("reConnect add connIndex:[%d] to m_addReconnMap", idx);
}

bool SocketManager::removeConnect(uint32_t connIndex) {
    State& s = *m_s;
    work::AutoLock l(s.lock);
    if (s.reconnecting.erase(connIndex))
        engine::log("removeConnect erased connIndex:%d from m_reconnectingMap", int(connIndex));
    s.addReconn.erase(connIndex);  // a request not yet seen by the thread goes too
    auto a = s.adding.find(connIndex);
    if (a != s.adding.end()) {
        s.deleting.push_back(a->second);
        s.adding.erase(a);
    }
    auto o = s.opening.find(connIndex);
    if (o != s.opening.end()) o->second->removed.store(true);  // the thread drops it after its connect
    auto it = s.live.find(connIndex);
    if (it != s.live.end()) {
        Connection* c = it->second;
        engine::log("old maxsock:%d", s.maxSock);
        s.unlinkLive(c);
        engine::log("new maxsock:%d", s.maxSock);
        // The thread may be inside send or recv on it: stop the traffic now,
        // let the thread close the descriptor on its next pass.
        c->sock.Shutdown(SHUT_RDWR);
        s.deleting.push_back(c);
    }
    return true;
}

bool SocketManager::SendMessage(uint32_t connIndex, const char* message, uint32_t length) {
    State& s = *m_s;
    work::AutoLock l(s.lock);  // also serialises producers of the send ring
    const int idx = int(connIndex);
    if (!s.initialised) {
        engine::log("SendMessage connIndex:[%d] refused: the network is not initialised", idx);
        return false;
    }
    if (!s.live.count(connIndex)) {
        engine::log("SendMessage connIndex:[%d] refused: no live connection", idx);
        return false;
    }
    if (!message && length > 0) {
        engine::log("SendMessage connIndex:[%d] refused: no message bytes", idx);
        return false;
    }
    if (length > kMaxSendMessage) {
        engine::log("SendMessage connIndex:[%d] message len:[%u] bigger than limit:[%u]", idx, length,
                    kMaxSendMessage);
        return false;
    }
    const uint32_t recordLength =
        NetRecord::buildSendRecord(s.staging.get(), kSendStagingSize, connIndex, message, length);
    if (recordLength == 0) {
        engine::log("SendMessage connIndex:[%d] message len:[%u] refused: no staging room", idx, length);
        return false;
    }
    const int r = s.queues.PostMessage(kSendQueueType, s.staging.get(), recordLength);
    if (r != CCircleQueue::kOk) {
        CCircleQueue* ring = s.queues.Queue(kSendQueueType);
        engine::log("SendMessage connIndex:[%d] message len:[%u] refused: send queue full (%u bytes free)", idx,
                    length, ring ? ring->get_freesize() : 0u);
        return false;
    }
    return true;
}

int SocketManager::PeekMessage(char* buffer, uint32_t capacity, uint32_t& connIndex, int32_t& code) {
    code = -1;
    State& s = *m_s;
    MsgPackage package;
    if (s.queues.PeekMessage(kRecvQueueType, package, 0, 0) != 0) return -1;
    int32_t recordCode = 0;
    uint32_t index = 0;
    const char* message = nullptr;
    uint32_t length = 0;
    if (!NetRecord::readRecvRecord(package.data, package.length, recordCode, index, message, length)) {
        s.queues.RemoveMessage(kRecvQueueType);
        return -1;
    }
    if (length > capacity || (length > 0 && !buffer)) {
        engine::log("Error: PeekMessage(socket) buffer_len:[%d] smaller than msg.length:[%d]", int(capacity),
                    int(length));
        s.queues.RemoveMessage(kRecvQueueType);
        return -1;
    }
    if (length > 0) std::memcpy(buffer, message, length);
    s.queues.RemoveMessage(kRecvQueueType);  // after the copy: the bytes live in the ring until then
    connIndex = index;
    code = recordCode;
    return int(length);
}

ClientSocket* SocketManager::getConnectByIndex(uint32_t connIndex) {
    work::AutoLock l(m_s->lock);
    auto it = m_s->live.find(connIndex);
    return it == m_s->live.end() ? nullptr : &it->second->sock;
}

void SocketManager::lock() { m_s->lock.Lock(); }
void SocketManager::unlock() { m_s->lock.UnLock(); }

std::string SocketManager::IPforConnIndex(uint32_t connIndex) {
    State& s = *m_s;
    work::AutoLock l(s.lock);
    auto c = s.live.find(connIndex);
    if (c != s.live.end()) return c->second->host;
    auto r = s.reconnecting.find(connIndex);
    if (r != s.reconnecting.end()) return r->second.host;
    auto d = s.disconnected.find(connIndex);
    if (d != s.disconnected.end()) return d->second.host;
    return std::string();
}

uint16_t SocketManager::PortForConnIndex(uint32_t connIndex) {
    State& s = *m_s;
    work::AutoLock l(s.lock);
    auto c = s.live.find(connIndex);
    if (c != s.live.end()) return c->second->port;
    auto r = s.reconnecting.find(connIndex);
    if (r != s.reconnecting.end()) return r->second.port;
    auto d = s.disconnected.find(connIndex);
    if (d != s.disconnected.end()) return d->second.port;
    return 0;
}

void SocketManager::setReconnectCount(int32_t count) {
    work::AutoLock l(m_s->lock);
    m_s->reconnectLimit = count;
}

void SocketManager::setSendTimeout(int ms) {
    work::AutoLock l(m_s->lock);
    m_s->sendTimeoutMs = ms > 0 ? ms : 1;
}

void SocketManager::setConnectTimeout(int ms) {
    work::AutoLock l(m_s->lock);
    // Stopping waits for a connect: never longer than the default bound.
    m_s->connectTimeoutMs = ms <= 0 ? 1 : ms > kDefaultConnectTimeoutMs ? kDefaultConnectTimeoutMs : ms;
}

uint64_t SocketManager::sendBacklog(uint32_t connIndex) {
    work::AutoLock l(m_s->lock);
    auto it = m_s->live.find(connIndex);
    return it == m_s->live.end() ? 0 : it->second->backlog.load();
}

uint32_t SocketManager::receiveQueueFree() const {
    CCircleQueue* ring = m_s->queues.Queue(kRecvQueueType);
    return ring ? ring->get_freesize() : 0;
}

int SocketManager::RunThread() {
    {
        work::AutoLock l(m_s->lock);
        if (!m_s->initialised) {
            engine::log("[c++][SocketManager] RunThread before init");
            return 0;
        }
    }
    if (IsThreadRunning()) return 0;
    m_s->running.store(true);
    const int started = thread_ex::RunThread();
    if (!started) m_s->running.store(false);
    return started;
}

bool SocketManager::stop(int waitMs) {
    State& s = *m_s;
    s.running.store(false);
    RequestStop();
    {
        // Breaks a send blocked on a server that stopped reading. Sockets
        // being opened are left alone: the thread may be closing and
        // re-creating that descriptor; their connect is bounded.
        work::AutoLock l(s.lock);
        for (auto& kv : s.live) kv.second->sock.Shutdown(SHUT_RDWR);
    }
    s.wake.SetEvent();
    if (!IsThreadRunning()) return true;
    return WaitForExit(waitMs);
}

// ---------------------------------------------------------------- socket thread

void SocketManager::Run() {
    // Only the state from here on: the object may be gone if a stop timed out.
    m_s->loop();
}

void SocketManager::State::loop() {
    while (running.load()) {
        deletingPass();
        reconnectionPass();
        addingPass();
        if (!running.load()) break;
        bool anyLive;
        {
            work::AutoLock l(lock);
            anyLive = !live.empty();
        }
        if (!anyLive) {
            flushPending();
            wake.Wait(kIdleSleepMs);
            continue;
        }
        sendPass();
        receive();
        wake.Wait(kBusySleepMs);
    }
}

void SocketManager::State::deletingPass() {
    std::vector<Connection*> doomed;
    {
        work::AutoLock l(lock);
        doomed.swap(deleting);
        for (Connection* c : doomed) unlinkLive(c);
    }
    // In no table any more: nobody else can reach them.
    for (Connection* c : doomed) {
        c->sock.Close();
        delete c;
    }
}

void SocketManager::State::reconnectionPass() {
    work::AutoLock l(lock);
    for (auto& kv : addReconn) {
        reconnecting[kv.first] = kv.second;
        engine::log("_check_reconnecting add connIndex:[%d] to m_reconnectingMap", int(kv.first));
    }
    addReconn.clear();
    if ((!reconnectInProgress && !autoReconnect) || reconnecting.empty()) return;
    const int64_t now = nowMs();
    for (auto& kv : reconnecting) {
        stReconnectSock& rec = kv.second;
        if (rec.attempts > reconnectLimit) continue;
        if (now - rec.timeMs < int64_t(rec.delay) * 1000) continue;
        auto it = live.find(kv.first);
        if (it != live.end()) {
            Connection* c = it->second;
            unlinkLive(c);
            c->sock.Close();
            delete c;
        }
        rec.attempts += 1;
        rec.attempting = true;
        rec.timeMs = now;
        engine::log("_check_reconnecting connIndex:%d %dth reconnet to %s:%d after %d secs", int(kv.first),
                    int(rec.attempts), rec.host.c_str(), int(rec.port), int(rec.delay));
        addConnect(kv.first, rec.host.c_str(), rec.port);
    }
}

void SocketManager::State::addingPass() {
    std::vector<Connection*> toOpen;
    int boundMs;
    {
        work::AutoLock l(lock);
        boundMs = connectTimeoutMs;
        for (auto& kv : adding) {
            opening[kv.first] = kv.second;
            toOpen.push_back(kv.second);
        }
        adding.clear();
    }
    for (Connection* c : toOpen) {
        bool ok = false;
        c->sock.SetConnectTimeout(boundMs);
        if (running.load() && !c->removed.load()) ok = c->sock.open();  // blocking, bounded, without the lock
        // Non-blocking from now on: a send or read never holds the thread.
        if (ok && !c->sock.SetNoBlock(true)) {
            engine::log("[c++][SocketManager] connIndex:[%d] cannot make the socket non-blocking", int(c->index));
            ok = false;
        }
        if (ok) {
            c->framer.reset(new (std::nothrow) StreamFramer(kRecvBufferSize, kMaxRecvMessage));
            if (!c->framer || !c->framer->valid()) {
                engine::log("[c++][SocketManager] connIndex:[%d] no receive buffer", int(c->index));
                ok = false;
            }
        }
        work::AutoLock l(lock);
        auto op = opening.find(c->index);
        if (op != opening.end() && op->second == c) opening.erase(op);
        if (c->removed.load() || !running.load()) {
            deleting.push_back(c);  // removed by the script meanwhile, or stopping: no event
            continue;
        }
        const int fd = c->sock.GetSocket();
        if (ok && fd >= FD_SETSIZE) {
            engine::log("[c++][SocketManager] connIndex:[%d] sock:%d beyond FD_SETSIZE:%d", int(c->index), fd,
                        int(FD_SETSIZE));
            ok = false;
        }
        if (!ok) {
            c->sock.Close();
            onConnectFailed(c);
            continue;
        }
        FD_SET(fd, &readSet);
        FD_SET(fd, &exceptSet);
        if (fd > maxSock) maxSock = fd;
        live[c->index] = c;
        onConnect(c);
    }
}

void SocketManager::State::sendPass() {
    takeOneRecord();
    // Every connection with unsent bytes writes what its socket takes now; a
    // peer that stopped reading costs one refused send per pass, nothing more.
    std::vector<Connection*> writers;
    int timeoutMs;
    {
        work::AutoLock l(lock);
        for (auto& kv : live)
            if (kv.second->sock.connected() && kv.second->hasBacklog()) writers.push_back(kv.second);
        timeoutMs = sendTimeoutMs;
    }
    if (writers.empty()) return;
    // Only this thread frees connections, so they stay valid without the lock.
    std::vector<Connection*> broken;
    const int64_t now = nowMs();
    for (Connection* c : writers)
        if (!flushOut(c, now, timeoutMs)) broken.push_back(c);
    if (broken.empty()) return;
    work::AutoLock l(lock);
    for (Connection* c : broken) {
        if (!isLive(c)) continue;  // removed by the script meanwhile: no event
        clearBits(c);
        onDisconnected(c);
    }
}

void SocketManager::State::takeOneRecord() {
    MsgPackage package;
    if (queues.PeekMessage(kSendQueueType, package, 0, 0) != 0) return;
    uint32_t index = 0;
    const char* message = nullptr;
    uint32_t length = 0;
    if (!NetRecord::readSendRecord(package.data, package.length, index, message, length)) {
        queues.RemoveMessage(kSendQueueType);
        return;
    }
    Connection* c = nullptr;
    {
        work::AutoLock l(lock);
        auto it = live.find(index);
        if (it == live.end()) {
            if (mayConnect(index)) return;  // stays at the head until it is connected
            engine::log("drop send record connIndex:[%d]", int(index));
            queues.RemoveMessage(kSendQueueType);
            return;
        }
        c = it->second;
        if (!c->sock.connected()) return;
        const size_t unsent = c->out.size() - c->outPos;
        if (unsent + length > kSendBacklogLimit) {
            engine::log("send backlog over limit connIndex:[%d] unsent:[%u] message len:[%u]", int(index),
                        unsigned(unsent), length);
            clearBits(c);
            onDisconnected(c);
            queues.RemoveMessage(kSendQueueType);
            return;
        }
    }
    // The backlog belongs to this thread: copied without the lock.
    if (!c->hasBacklog()) {
        c->out.clear();
        c->outPos = 0;
        c->lastProgressMs = nowMs();
    } else if (c->outPos >= 65536) {
        c->out.erase(0, c->outPos);
        c->outPos = 0;
    }
    c->out.append(message, length);
    c->backlog.store(c->out.size() - c->outPos);
    queues.RemoveMessage(kSendQueueType);
}

bool SocketManager::State::flushOut(Connection* c, int64_t now, int timeoutMs) {
    uint32_t written = 0;
    const int r = c->sock.Send(c->out.data() + c->outPos, uint32_t(c->out.size() - c->outPos), 0, written);
    c->outPos += written;
    if (written > 0) c->lastProgressMs = now;
    c->backlog.store(c->out.size() - c->outPos);
    if (r >= 0) {
        c->out.clear();
        c->outPos = 0;
        return true;
    }
    const int err = c->sock.LastError();
    if (err != EAGAIN && err != EWOULDBLOCK) {
        engine::log("send failed connIndex:[%d] errorCode:%d", int(c->index), err);
        return false;
    }
    // The socket takes nothing more now: the bytes wait for the next pass,
    // as long as the peer keeps reading some of them.
    if (now - c->lastProgressMs >= timeoutMs) {
        engine::log("send time-out connIndex:[%d] after %d ms, %u bytes unsent", int(c->index), timeoutMs,
                    unsigned(c->out.size() - c->outPos));
        return false;
    }
    return true;
}

void SocketManager::State::receive() {
    fd_set r, w, e;
    int count;
    {
        work::AutoLock l(lock);
        r = readSet;
        w = writeSet;
        e = exceptSet;
        count = maxSock + 1;
    }
    timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = kSelectTimeoutUs;
    const int n = ::select(count, &r, &w, &e, &tv);
    if (n < 0) {
        const int err = errno;
        switch (err) {
        case EINTR: engine::log("__XX_SOCK_ERROR__ select err EINTR:%d", err); break;
        case EBADF:
            rebuildSets();
            engine::log("__XX_SOCK_ERROR__ select err rebuild fdset EBADF:%d", err);
            break;
        case ENOMEM: engine::log("__XX_SOCK_ERROR__ select err ENOMEM:%d", err); break;
        case EINVAL: engine::log("__XX_SOCK_ERROR__ select err EINVAL:%d", err); break;
        default: break;
        }
        return;
    }

    // Snapshot under the lock; read and frame without it.
    struct Item {
        Connection* c;
        bool readable;
    };
    std::vector<Item> items;
    {
        work::AutoLock l(lock);
        for (auto& kv : live) {
            Connection* c = kv.second;
            const int fd = c->sock.GetSocket();
            const bool valid = n > 0 && fd >= 0 && fd < FD_SETSIZE;
            const bool readable = valid && FD_ISSET(fd, &r);
            if (valid && FD_ISSET(fd, &e))
                engine::log("__SELECT_ERROR__ connIndex:%d sock:%d exception errorCode:%d", int(kv.first), fd,
                            errno);
            if (readable || c->framer->blocked()) items.push_back({c, readable});
        }
    }
    // Events the receive queue refused go first; messages wait behind them
    // (in the socket) so that each connection's order holds.
    if (!flushPending()) return;

    IFrameRule* rule_ = rule.load(std::memory_order_acquire);
    std::vector<Connection*> broken;
    for (const Item& item : items) {
        Connection* c = item.c;
        StreamFramer& f = *c->framer;
        bool lost = false;
        if (f.blocked() && f.frame(c->index, rule_, queues, kRecvQueueType) == StreamFramer::kBroken) lost = true;
        // A full buffer or a blocked queue is not read: a read of 0 bytes
        // would pass for the peer closing, and the bytes have nowhere to go.
        if (!lost && item.readable && f.wantsRead()) {
            const int got = c->sock.Recv(f.writePtr(), f.writeSpace(), 0);
            if (got > 0) {
                f.commit(uint32_t(got));
                if (f.frame(c->index, rule_, queues, kRecvQueueType) == StreamFramer::kBroken) lost = true;
            } else if (got == 0) {
                lost = true;  // the peer closed
            } else {
                const int err = c->sock.LastError();
                if (err != EAGAIN && err != EWOULDBLOCK) lost = true;
            }
        }
        if (lost) broken.push_back(c);
    }
    if (broken.empty()) return;
    work::AutoLock l(lock);
    for (Connection* c : broken) {
        if (!isLive(c)) continue;  // removed by the script meanwhile: no event
        clearBits(c);
        onDisconnected(c);
    }
}

void SocketManager::State::rebuildSets() {
    work::AutoLock l(lock);
    fd_set nr, nw, ne;
    FD_ZERO(&nr);
    FD_ZERO(&nw);
    FD_ZERO(&ne);
    std::vector<Connection*> bad;
    for (auto& kv : live) {
        Connection* c = kv.second;
        const int fd = c->sock.GetSocket();
        bool isBad = fd < 0 || fd >= FD_SETSIZE;
        if (!isBad) {
            fd_set probe;
            FD_ZERO(&probe);
            FD_SET(fd, &probe);
            timeval zero;
            zero.tv_sec = 0;
            zero.tv_usec = 0;
            isBad = ::select(fd + 1, &probe, nullptr, nullptr, &zero) < 0 && errno == EBADF;
        }
        if (isBad) {
            c->sock.setConnected(false);
            bad.push_back(c);
            continue;
        }
        if (FD_ISSET(fd, &readSet)) FD_SET(fd, &nr);
        if (FD_ISSET(fd, &writeSet)) FD_SET(fd, &nw);
        if (FD_ISSET(fd, &exceptSet)) FD_SET(fd, &ne);
    }
    readSet = nr;
    writeSet = nw;
    exceptSet = ne;
    // A bad descriptor is a broken connection: tell the script.
    for (Connection* c : bad) onDisconnected(c);
}

void SocketManager::State::onConnect(Connection* c) {
    const int idx = int(c->index);
    c->sock.setConnected(true);
    engine::log("onConnect connIndex:[%d] address:[%s:%d] connected success.", idx, c->host.c_str(), int(c->port));
    reconnecting.erase(c->index);
    disconnected.erase(c->index);
    engine::log("onConnect erase connIndex from m_reconnectingMap | m_disconnectedMap");
    post(kRecvConnected, c->index);
    ++connectedCount;
    if (reconnecting.empty()) {
        bool all = true;
        for (auto& kv : live) all = all && kv.second->sock.connected();
        allConnected = all;
    } else if (autoReconnect) {
        allConnected = false;
    }
    // A request still on its way from the main thread keeps the flag.
    if (allConnected && addReconn.empty() && reconnecting.empty()) reconnectInProgress = false;
}

void SocketManager::State::onConnectFailed(Connection* c) {
    const int idx = int(c->index);
    allConnected = false;
    deleting.push_back(c);
    if (autoReconnect) {
        auto it = reconnecting.find(c->index);
        if (it == reconnecting.end()) {
            // A first connect: neither an event nor a retry, but the address
            // is kept so that a later reConnect can open it.
            disconnected[c->index] = recordFor(c);
            engine::log("onConnectFailed connIndex:[%d] address:[%s:%d] connect failed.", idx, c->host.c_str(),
                        int(c->port));
            return;
        }
        const int attempts = it->second.attempts;
        if (attempts == 0) {
            engine::log("onConnectFailed connIndex:[%d] address:[%s:%d] connect failed.", idx, c->host.c_str(),
                        int(c->port));
            return;
        }
        engine::log("onConnectFailed connIndex[%d] address:[%s:%d] reconnect %dth failed", idx, c->host.c_str(),
                    int(c->port), attempts);
        if (attempts < reconnectLimit) return;
    }
    disconnected[c->index] = recordFor(c);
    engine::log("onConnectFailed connIndex:[%d] address:[%s:%d] connect failed.", idx, c->host.c_str(),
                int(c->port));
    reconnecting.erase(c->index);
    engine::log("onConnectFailed erase connIndex:[%d] from m_reconnectingMap.", idx);
    post(kRecvConnectFailed, c->index);
}

void SocketManager::State::onDisconnected(Connection* c) {
    const int idx = int(c->index);
    allConnected = false;
    if (isLive(c)) {
        live.erase(c->index);
        clearBits(c);
        recomputeMax();
    }
    c->sock.setConnected(false);
    deleting.push_back(c);
    stReconnectSock rec = recordFor(c);
    engine::log("onDisconnected connIndex:[%d] address:[%s:%d] disconnected.", idx, c->host.c_str(), int(c->port));
    if (autoReconnect) {
        reconnecting[c->index] = rec;
        engine::log("onDisconnected connIndex:[%d] address:[%s:%d] add to m_reconnectingMap.", idx, c->host.c_str(),
                    int(c->port));
    } else {
        disconnected[c->index] = rec;
        engine::log("onDisconnected connIndex:[%d] address:[%s:%d] add to m_disconnectedMap.", idx, c->host.c_str(),
                    int(c->port));
        post(kRecvBroken, c->index);
    }
    if (connectedCount > 0) --connectedCount;
}

void SocketManager::State::post(int32_t code, uint32_t index) {
    // Behind events already waiting, or when the queue is full: keep it for
    // a later pass instead of losing it.
    if (!pendingEvents.empty() || NetRecord::postEvent(queues, code, index, kRecvQueueType) != CCircleQueue::kOk)
        pendingEvents.emplace_back(code, index);
}

bool SocketManager::State::flushPending() {
    while (!pendingEvents.empty()) {
        const auto& ev = pendingEvents.front();
        if (NetRecord::postEvent(queues, ev.first, ev.second, kRecvQueueType) != CCircleQueue::kOk) return false;
        pendingEvents.pop_front();
    }
    return true;
}

}  // namespace net
