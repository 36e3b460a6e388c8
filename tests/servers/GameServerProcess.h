#pragma once
// The loopback game server (tests/servers/game_server.py) as a child process
// that a test drives: it speaks message formats G and T on two ports and
// answers control commands; see the script's header for every command.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_test {

// One message the server received from the client, decoded by its format.
struct ServerMessage {
    int conn = 0;
    char format = 'g';    // 'g' or 't'
    uint32_t length = 0;  // format G: the body-length word; format T: the total-length word
    uint32_t id = 0;
    // format G header fields
    uint32_t district = 0, mark = 0, type = 0, group = 0, reserved = 0, flag = 0, extra = 0;
    // format T header fields
    uint32_t user = 0, session = 0;
    std::string body;
};

// A message (or several) for the server to send. Fields a format does not
// have are left at their defaults.
struct ServerSend {
    enum class Mode {
        Separate,  // one write per message
        Together,  // all messages in one write
        Split      // each message in writes of 3, 10 and the rest bytes, gapMs apart
    };
    int conn = 0;        // 0: the latest accepted connection
    uint32_t id = 1;     // message k of count carries id + k
    std::string body;    // the body bytes
    int64_t size = -1;   // instead of body: this many patternBytes()
    int count = 1;
    Mode mode = Mode::Separate;
    int gapMs = 50;
    bool wait = true;    // false: the command returns once the writes are queued
    int64_t length = -1; // override of the length word (G: L, T: total); the body is sent as is
    // format G
    uint32_t type = 0, district = 0, group = 0;
    bool compress = false;  // zlib body with flag 1
    int64_t extra = -1;     // >= 0: flag 2 and this extra word
    int64_t flag = -1;      // >= 0: this flag whatever the above
    // format T
    uint32_t user = 0, session = 0;

    std::string commandLine() const;
};

class GameServerProcess {
public:
    struct Options {
        bool ipv6 = false;      // listen on ::1 instead of 127.0.0.1
        int idleSeconds = 60;   // the server exits after this long without a command
        std::string script;     // empty: the repository's tests/servers/game_server.py
        bool verbose = false;   // the server logs connections to standard error
        uint16_t portG = 0;     // 0: a free port; else listen on exactly this one (a restart
        uint16_t portT = 0;     //    on the ports of a server that has gone, for instance)
    };

    static const int kReplyTimeoutMs = 30000;

    GameServerProcess();
    explicit GameServerProcess(const Options& options);
    // Closes the control channel (the server exits on its own), waits a
    // bounded time, then kills and reaps the child.
    ~GameServerProcess();
    GameServerProcess(const GameServerProcess&) = delete;
    GameServerProcess& operator=(const GameServerProcess&) = delete;

    bool started() const { return m_started; }
    pid_t pid() const { return m_pid; }
    const std::string& host() const { return m_host; }  // "127.0.0.1" or "::1"
    uint16_t portG() const { return m_portG; }
    uint16_t portT() const { return m_portT; }

    // Sends one command line and waits for its reply (with the message lines
    // of "received"). True for an "ok" reply; false for "err", a time-out or
    // a dead server. The reply stays readable in lastReply().
    bool command(const std::string& line, int timeoutMs = kReplyTimeoutMs);
    const std::string& lastReply() const { return m_lastReply; }
    // The value of "key=" in a reply line, or "" when absent.
    static std::string field(const std::string& reply, const std::string& key);

    // The connection id of the next connection not reported yet, or -1.
    int waitAccept(double timeoutSeconds = 10);
    bool waitClosed(int conn = 0, double timeoutSeconds = 10);
    bool send(const ServerSend& message);
    bool sendRaw(const std::string& bytes, int conn = 0);
    bool sendGarbage(int conn = 0, int size = 0);            // size 0: one header's worth of 0xff
    bool sendOverlong(int conn = 0, uint32_t totalLength = 0);  // 0: 600000
    bool flushed(int conn = 0, double timeoutSeconds = 10);
    bool closeConnection(int conn = 0, bool reset = false);
    bool refuse();
    bool listen();
    bool stall(int conn = 0);
    bool resume(int conn = 0);
    bool setEcho(bool on);
    // Messages received since the last call, once at least atLeast are there
    // (conn 0: from every connection). ok is set false on a time-out.
    std::vector<ServerMessage> received(int atLeast = 0, double timeoutSeconds = 10, int conn = 0,
                                        bool* ok = nullptr);
    // Like received() without the bodies (cheap for large volumes): the
    // number of messages taken, or -1 on a time-out.
    int receivedCount(int atLeast = 0, double timeoutSeconds = 10, int conn = 0);

    // Ends the control channel without waiting (the server then exits), and
    // waits for the child to exit; true when it did within the bound.
    void closeControl();
    bool waitExit(double timeoutSeconds);

    // The bytes the server generates for "size=N": byte i is i % 251.
    static std::string patternBytes(size_t n);
    static std::string toHex(const std::string& bytes);
    static std::string fromHex(const std::string& hex);

private:
    bool start(const Options& options);
    bool readLine(std::string& line, int timeoutMs);
    bool writeAll(const std::string& data);
    void stop();

    pid_t m_pid = -1;
    int m_fd = -1;  // our end of the control socket pair
    bool m_started = false;
    bool m_reaped = false;
    std::string m_host;
    uint16_t m_portG = 0, m_portT = 0;
    std::string m_pending;  // bytes read past the last line
    std::string m_lastReply;
};

}  // namespace vorn_test
