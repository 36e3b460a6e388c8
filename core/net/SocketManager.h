#pragma once
// net::SocketManager: any number of TCP connections to game servers, each
// known by a script-chosen connection index, served by one socket thread.
//
// The main thread adds, re-opens and removes connections and queues outgoing
// messages (send queue); the socket thread opens connections, sends one
// queued message per pass, polls the sockets with select, cuts received
// bytes into messages with the registered frame rule and posts messages and
// connection events to the receive queue, which the frame pump drains with
// PeekMessage. Receive records carry a code: 0 message, -99000 connected,
// -99001 connect failed (no more retries), -99002 broken (NetLimits.h).
//
// Loop of the socket thread, one pass after the other until stopped:
// deleting pass, reconnection pass, adding pass (connects bounded by the
// connect time-out, one after the other); with no live connection sleep
// 100 ms; else the send pass, select with a 100 us time-out, read and frame,
// sleep 30 ms.
//
// Sending: connected sockets are non-blocking. The send pass takes one
// record from the send queue into its connection's backlog, then every
// connection with unsent bytes writes what its socket takes at once; the
// rest waits for the next pass. So a peer that stops reading delays the
// others by nothing more than one refused send per pass, and its own
// connection is reported broken (-99002, "send time-out ...") once none of
// its bytes went out for the send time-out (10 s). A record for a
// connection that is being opened or re-opened waits at the head of the
// queue until it is connected; one for an index that will not come back is
// dropped ("drop send record ...").
//
// Threads and the lock: the tables, the highest descriptor, the master
// descriptor sets and the flags are guarded by one lock of the manager. The
// socket thread holds it for its bookkeeping and never during select, a
// connect, a send or a read. Sockets are closed and freed only by the socket
// thread (or after it has left): removeConnect shuts a live socket down and
// hands it to the deleting table, so a descriptor the thread is using is
// never closed under it. The queues are single-producer single-consumer
// rings: the main thread posts sends and peeks receive records; the socket
// thread does the opposite. Each connection's receive buffer belongs to the
// socket thread. The frame rule is read atomically, once per framing pass.
//
// Stopping: stop() (and the destructor) clear the running flag, shut every
// socket down to break a blocked send or read, and wait for the thread to
// leave its loop; the state it uses is freed only after it has left (if it
// never leaves within the bound, the state is logged and kept, not freed).
#include <cstdint>
#include <string>

#include "core/work/thread_ex.h"

namespace net {

class ClientSocket;
class IFrameRule;

// A connection's address and the bookkeeping of its re-opening.
struct stReconnectSock {
    std::string host;
    uint16_t port = 0;
    int64_t timeMs = 0;    // monotonic time of the last attempt, disconnection or failure
    int32_t delay = 1;     // seconds to wait after timeMs before the next attempt
    int32_t attempts = 0;  // reconnection attempts made
    bool attempting = false;
};

class SocketManager : public thread_ex {
public:
    // A blocking connect lasts at most the socket's connect time-out (10 s);
    // stopping waits for that and a margin.
    static const int kStopWaitMs = 15000;
    static const int kDefaultConnectTimeoutMs = 10000;
    static const int kDefaultReconnectCount = 3;

    SocketManager();
    ~SocketManager() override;

    // Main thread. The first call allocates the send staging buffer and
    // installs both queues; later calls only change the auto-reconnect flag.
    void init(bool autoReconnect);
    // The rule that frames received data (the message handler's); null
    // frames the bytes present as one message. May be changed at any time.
    void registerConnectProcessDelegate(IFrameRule* delegate);

    // Refused (false, logged) when the index is live or waiting to be opened.
    bool addConnect(uint32_t connIndex, const char* host, uint16_t port);
    // Re-opens a broken, failed or live connection after delaySecs.
    void reConnect(uint32_t connIndex, int32_t delaySecs);
    // The connection disappears at once, without an event; always true.
    bool removeConnect(uint32_t connIndex);
    // Queues one message for a live connection; false for an unknown index,
    // a message larger than the send queue carries (logged) or a full queue.
    bool SendMessage(uint32_t connIndex, const char* message, uint32_t length);
    // Takes the oldest receive record: copies its message (nothing for an
    // event) into buffer and returns the message length; -1 with code -1
    // when the queue is empty or the buffer was too small (logged, dropped).
    int PeekMessage(char* buffer, uint32_t capacity, uint32_t& connIndex, int32_t& code);

    // The live client socket or null. The socket thread may free it on its
    // next pass: the pointer is valid only while the caller holds the
    // manager's lock (lock()/unlock()).
    ClientSocket* getConnectByIndex(uint32_t connIndex);
    void lock();
    void unlock();
    // From the live connection, else the reconnecting record, else the
    // disconnected record; else "" and 0.
    std::string IPforConnIndex(uint32_t connIndex);
    uint16_t PortForConnIndex(uint32_t connIndex);
    void setReconnectCount(int32_t count);
    // How long a connection may make no send progress before it is broken
    // (default ClientSocket::kSendTimeoutMs), and the bound of every connect
    // (default and at most kDefaultConnectTimeoutMs). Both apply from the
    // next pass.
    void setSendTimeout(int ms);
    void setConnectTimeout(int ms);
    // Bytes taken from the send queue for the connection and not yet
    // written to its socket (0 for an unknown index).
    uint64_t sendBacklog(uint32_t connIndex);

    // Starts the socket thread (after init); 1 started, 0 not.
    int RunThread() override;
    // Stops the socket thread and waits up to waitMs for it to leave; true
    // when it has left (or never ran).
    bool stop(int waitMs = kStopWaitMs);

    // Free bytes of the receive ring (diagnostics and tests).
    uint32_t receiveQueueFree() const;

    void Run() override;

private:
    struct State;
    State* m_s;  // owned; kept (leaked) if the thread never leaves
};

}  // namespace net
