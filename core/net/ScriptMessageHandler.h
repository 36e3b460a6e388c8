#pragma once
// What the two script-facing message handlers (VornMsgProcessHandler,
// format G, and MsgProcessHandler, format T) share: the network manager
// they create on the first connect, the script handler, the serialisation
// buffer, the default connection index, and the mapping of connection
// events to script events.
//
// Script events call the one registered handler with the event name, the
// connection index, the data (a string of explicit length; " " with length
// 0 when there is no body) and the handler's numbers (three for format G:
// message id, type, extra word; one for format T: message id). Nothing is
// called while no handler is registered or when the installed script engine
// is not the Lua engine.
//
// Decisions: the default connection index becomes connIndex when a
// connection is accepted for opening and stays as it was when a connect is
// refused (index 0 may be another script-chosen server). At the engine's
// exit both handlers stop their socket thread and release their script
// handler; connects are refused from then on.
//
// Main thread only (the socket thread calls nothing but the framing rule).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/net/IMessageProtocolDelegate.h"

class NetManager;
namespace net {
class SerializeBuffer;
}

class ScriptMessageHandler : public IMessageProtocolDelegate {
public:
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();
    int scriptHandler() const { return m_handler; }

    // Accepted for opening (true) or refused (false, logged). The outcome
    // arrives later as "connect_success" or "connect_fail".
    bool connectToServer(uint32_t connIndex, const char* host, int port);
    // Re-opens the connection after 1 s; false before the first connect.
    bool reconnectToServer(uint32_t connIndex);
    // The connection disappears without an event; false before the first connect.
    bool removeConnect(uint32_t connIndex);

    uint32_t defaultConnIndex() const { return m_defaultConnIndex; }
    NetManager* netManager() const { return m_net; }

    void onConnectSuccess(uint32_t connIndex) override;
    void onConnectFail(uint32_t connIndex) override;
    void onConnectBroken(uint32_t connIndex) override;
    void onException(const char* text) override;
    void onDownloaded(const net::stDownloadUrl& record) override;

protected:
    // className names the log lines ("[c++][<className>] ..."), sourcePath
    // the assertion line; numberCount is how many numbers follow the length
    // in every event.
    ScriptMessageHandler(const char* className, const char* sourcePath, int numberCount);
    ~ScriptMessageHandler() override;

    // Whether the optional log lines are written (MsgProcessHandler's switch).
    virtual bool logEnabled() const { return true; }

    // The bytes a script hands over: `length` of the `available` bytes of
    // its string. False (logged) for a negative length or one beyond the data.
    bool checkOutgoing(const char* function, const char* data, size_t available, int length) const;
    // Queues the message last built in the serialisation buffer.
    bool sendBuilt(uint32_t connIndex);
    // Null before the first connect.
    net::SerializeBuffer* serializeBuffer() const { return m_buffer.get(); }

    // Calls the script handler (pattern A): name, connIndex, data, length,
    // then the numberCount numbers.
    void raiseEvent(const char* name, uint32_t connIndex, const char* data, uint32_t length,
                    const uint32_t* numbers);
    // The engine is exiting: stop the network, release the handler.
    void shutdownForExit();
    void releaseBuffer();

    const char* className() const { return m_className; }

private:
    bool ensureNetwork();
    void releaseNetwork();

    const char* m_className;
    const char* m_sourcePath;
    int m_numberCount;
    NetManager* m_net = nullptr;  // one reference, ours
    std::unique_ptr<net::SerializeBuffer> m_buffer;
    int m_handler = 0;
    uint32_t m_defaultConnIndex = 0;
    bool m_initialised = false;
    bool m_exited = false;
};
