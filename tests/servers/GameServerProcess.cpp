/*
 * Starts the Python game server as a child process and drives it with text commands over one
 * socket pair, which serves as the child's standard input and output. start() waits for the
 * server's ready line; after that command() sends one line and reads its whole reply before the
 * next may go out. The small methods build a command and pick values out of the stored last reply
 * with field(). A missing reply marks the channel as not started, and later commands then fail at
 * once. Closing our end tells the server to leave, and stop() reaps it.
 */
#include "tests/servers/GameServerProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/TestSupport.h"

// The child gets the test's own environment.
extern char** environ;

namespace vorn_test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time-out as "wait for ever"; 0 makes it report
// only what is ready now.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The server waits for the given time itself, so our limit has to be longer or its own time-out
// answer would be missed. For 10 seconds this gives 10000 + 30000 = 40000 ms.
int waitMs(double seconds) { return static_cast<int>(seconds * 1000) + GameServerProcess::kReplyTimeoutMs; }

// For connection 0 the word is left out and the server chooses. The leading space lets the result
// be appended to any command.
std::string connArg(int conn) { return conn > 0 ? " conn=" + std::to_string(conn) : std::string(); }

std::string timeoutArg(double seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, " timeout=%.3f", seconds);
    return buf;
}

// An absent field reads as 0. The unsigned conversion keeps 32-bit values above the int range,
// such as 4294967295.
uint32_t numberField(const std::string& line, const std::string& key) {
    return static_cast<uint32_t>(std::strtoul(GameServerProcess::field(line, key).c_str(), nullptr, 10));
}

}  // namespace

// With id 7, body "Hi" and defaults elsewhere the line is "send id=7 count=1 body=4869
// mode=separate wait=1". The body goes as hex because raw bytes could hold a space or a newline,
// which would break up the command.
std::string ServerSend::commandLine() const {
    std::ostringstream s;
    s << "send id=" << id << " count=" << count;
    if (conn > 0) s << " conn=" << conn;
    // A size of 0 counts as set and takes the place of the body; only a negative size falls back
    // to it.
    if (size >= 0)
        s << " size=" << size;
    else
        s << " body=" << GameServerProcess::toHex(body);
    switch (mode) {
        case Mode::Separate: s << " mode=separate"; break;
        case Mode::Together: s << " mode=together"; break;
        case Mode::Split: s << " mode=split gap=" << gapMs; break;
    }
    s << " wait=" << (wait ? 1 : 0);
    if (length >= 0) s << " length=" << length;
    // Fields of one format only go out when set, so the same record works on
    // either kind of connection (the server refuses G fields on a T one).
    if (type) s << " type=" << type;
    if (district) s << " district=" << district;
    if (group) s << " group=" << group;
    if (compress) s << " compress=1";
    // These two use -1 for "not set", since 0 is a value a test may want to send.
    if (extra >= 0) s << " extra=" << extra;
    if (flag >= 0) s << " flag=" << flag;
    if (user) s << " user=" << user;
    if (session) s << " session=" << session;
    return s.str();
}

GameServerProcess::GameServerProcess() : GameServerProcess(Options()) {}

// A failed start does not throw; started() is false afterwards, and the commands answer with an
// error.
GameServerProcess::GameServerProcess(const Options& options) { m_started = start(options); }

GameServerProcess::~GameServerProcess() { stop(); }

// On failure the descriptor and the child, if there are any by then, stay in the members, so the
// destructor cleans up after a half-finished start as well.
bool GameServerProcess::start(const Options& options) {
    const std::string script =
        options.script.empty() ? sourceDir() + "/tests/servers/game_server.py" : options.script;
    // A socket pair rather than pipes: our writes use MSG_NOSIGNAL, so a dead
    // server is an error result and never a SIGPIPE in the test process.
    int fds[2];
    // Close-on-exec keeps both original descriptors out of the child. The copies made by dup2
    // below lose that flag and become its input and output.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);

    std::vector<std::string> args = {"python3", "-B", script, "--host", options.ipv6 ? "::1" : "127.0.0.1",
                                     "--idle", std::to_string(options.idleSeconds)};
    if (options.verbose) args.push_back("--verbose");
    if (options.portG) {
        args.push_back("--g-port");
        args.push_back(std::to_string(options.portG));
    }
    if (options.portT) {
        args.push_back("--t-port");
        args.push_back(std::to_string(options.portT));
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change or go away before the
    // spawn call.
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp() returns the error number itself and does not report through errno.
    int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. If ours stayed open, a dead server would never show up as end
    // of file, and each read would run into its full time-out.
    close(fds[1]);
    m_fd = fds[0];
    if (rc != 0) {
        std::fprintf(stderr, "GameServerProcess: cannot start python3: %d\n", rc);
        return false;
    }
    m_pid = pid;

    std::string line;
    if (!readLine(line, kReplyTimeoutMs) || line.compare(0, 6, "ready ") != 0) {
        std::fprintf(stderr, "GameServerProcess: no ready line (got \"%s\")\n", line.c_str());
        return false;
    }
    // The ready line carries the fields host, g and t. A port that is absent reads as 0, which the
    // return below turns into a failed start.
    m_host = field(line, "host");
    m_portG = static_cast<uint16_t>(std::atoi(field(line, "g").c_str()));
    m_portT = static_cast<uint16_t>(std::atoi(field(line, "t").c_str()));
    return m_portG != 0 && m_portT != 0;
}

// Can be called repeatedly: the descriptor is set to -1 once closed. The child still has to be
// reaped by waitExit() or stop().
void GameServerProcess::closeControl() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_started = false;
}

// Also true when no child was started or it was already reaped.
bool GameServerProcess::waitExit(double timeoutSeconds) {
    if (m_pid < 0 || m_reaped) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
    for (;;) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as gone. Setting
        // m_reaped keeps stop() from later signalling a process id the system may have given to
        // another process.
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_reaped = true;
            return true;
        }
        // Checked after waitpid(), so even a time-out of 0 looks at the child once.
        if (Clock::now() >= deadline) return false;
        // Polling the child's exit; nothing else signals it without a handler.
        poll(nullptr, 0, 10);
    }
}

void GameServerProcess::stop() {
    // Has to come first: the end of its input is what makes the server leave, and without it the
    // wait below would normally use up its 10 seconds.
    closeControl();
    if (m_pid < 0 || m_reaped) return;
    if (!waitExit(10)) {
        kill(m_pid, SIGKILL);
        int status = 0;
        // SIGKILL can't be caught, so this wait ends; it is repeated only when a signal interrupts
        // it.
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
}

bool GameServerProcess::writeAll(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // The leading :: is needed because the class has its own send(). The call may take only
        // part of the data, so the loop goes on from the first byte not yet sent.
        ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// With "ok\nmsg" pending, this returns "ok" and keeps "msg" for the next call. The one deadline
// covers the whole line, so pieces that trickle in do not extend it, and on failure line is left
// unchanged.
bool GameServerProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return true;
        }
        if (m_fd < 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        int r = poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // time-out
        char buf[65536];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the server has gone
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

bool GameServerProcess::command(const std::string& line, int timeoutMs) {
    m_lastReply.clear();
    if (!m_started || m_fd < 0) {
        m_lastReply = "err server not running";
        return false;
    }
    std::string first;
    if (!writeAll(line + "\n") || !readLine(first, timeoutMs)) {
        // A late reply would be taken for the next one: the channel is unusable now.
        m_started = false;
        // The command is cut to 80 characters because a hex body can make it very long.
        m_lastReply = "err no reply to: " + line.substr(0, 80);
        return false;
    }
    m_lastReply = first;
    // "ok count=2" announces two more lines. They have to be read here, or the next command would
    // take them for its own reply. Each line gets the full time-out anew.
    if (first.compare(0, 9, "ok count=") == 0) {
        long count = std::strtol(first.c_str() + 9, nullptr, 10);
        for (long i = 0; i < count; ++i) {
            std::string more;
            if (!readLine(more, timeoutMs)) {
                m_started = false;
                return false;
            }
            m_lastReply += "\n" + more;
        }
    }
    // The space matters: "ok" alone or "ok " with fields passes, but not a longer word that merely
    // begins with ok.
    return first == "ok" || first.compare(0, 3, "ok ") == 0;
}

std::string GameServerProcess::field(const std::string& reply, const std::string& key) {
    const std::string word = key + "=";
    size_t pos = 0;
    while ((pos = reply.find(word, pos)) != std::string::npos) {
        if (pos == 0 || reply[pos - 1] == ' ') {
            size_t start = pos + word.size();
            size_t end = reply.find_first_of(" \n", start);
            return reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        pos += word.size();
    }
    return std::string();
}

int GameServerProcess::waitAccept(double timeoutSeconds) {
    if (!command("wait_accept" + timeoutArg(timeoutSeconds), waitMs(timeoutSeconds))) return -1;
    return std::atoi(field(m_lastReply, "conn").c_str());
}

bool GameServerProcess::waitClosed(int conn, double timeoutSeconds) {
    return command("wait_closed" + connArg(conn) + timeoutArg(timeoutSeconds), waitMs(timeoutSeconds));
}

bool GameServerProcess::send(const ServerSend& m) { return command(m.commandLine()); }

// Hex lets a test send any bytes, newlines and zeros included, without disturbing the line-based
// channel.
bool GameServerProcess::sendRaw(const std::string& bytes, int conn) {
    return command("raw hex=" + toHex(bytes) + connArg(conn));
}

bool GameServerProcess::sendGarbage(int conn, int size) {
    return command("garbage" + connArg(conn) + (size > 0 ? " size=" + std::to_string(size) : std::string()));
}

bool GameServerProcess::sendOverlong(int conn, uint32_t totalLength) {
    return command("overlong" + connArg(conn) +
                   (totalLength > 0 ? " length=" + std::to_string(totalLength) : std::string()));
}

bool GameServerProcess::flushed(int conn, double timeoutSeconds) {
    return command("flushed" + connArg(conn) + timeoutArg(timeoutSeconds), waitMs(timeoutSeconds));
}

bool GameServerProcess::closeConnection(int conn, bool reset) {
    return command("close" + connArg(conn) + (reset ? " rst=1" : ""));
}

bool GameServerProcess::refuse() { return command("refuse"); }
bool GameServerProcess::listen() { return command("listen"); }
bool GameServerProcess::stall(int conn) { return command("stall" + connArg(conn)); }
bool GameServerProcess::resume(int conn) { return command("resume" + connArg(conn)); }
bool GameServerProcess::setEcho(bool on) { return command(on ? "echo on" : "echo off"); }

// An empty result can mean "nothing there" or "failed"; only ok tells them apart, and it may be
// null when the caller does not care.
std::vector<ServerMessage> GameServerProcess::received(int atLeast, double timeoutSeconds, int conn, bool* ok) {
    std::vector<ServerMessage> out;
    bool good = command("received wait=" + std::to_string(atLeast) + connArg(conn) + timeoutArg(timeoutSeconds),
                        waitMs(timeoutSeconds));
    if (ok) *ok = good;
    if (!good) return out;
    std::istringstream lines(m_lastReply);
    std::string line;
    std::getline(lines, line);  // "ok count=K"
    while (std::getline(lines, line)) {
        ServerMessage m;
        m.conn = std::atoi(field(line, "conn").c_str());
        m.format = field(line, "format") == "t" ? 't' : 'g';
        m.id = numberField(line, "id");
        // Only the fields of the message's own format are read; those of the other keep their 0.
        if (m.format == 'g') {
            m.length = numberField(line, "len");
            m.district = numberField(line, "district");
            m.mark = numberField(line, "mark");
            m.type = numberField(line, "type");
            m.group = numberField(line, "group");
            m.reserved = numberField(line, "reserved");
            m.flag = numberField(line, "flag");
            m.extra = numberField(line, "extra");
        } else {
            m.length = numberField(line, "total");
            m.user = numberField(line, "user");
            m.session = numberField(line, "session");
        }
        m.body = fromHex(field(line, "body"));
        out.push_back(std::move(m));
    }
    return out;
}

// Fails with -1, since 0 is a valid count.
int GameServerProcess::receivedCount(int atLeast, double timeoutSeconds, int conn) {
    if (!command("received brief=1 wait=" + std::to_string(atLeast) + connArg(conn) + timeoutArg(timeoutSeconds),
                 waitMs(timeoutSeconds)))
        return -1;
    return std::atoi(field(m_lastReply, "count").c_str());
}

std::string GameServerProcess::patternBytes(size_t n) {
    std::string s(n, '\0');
    // The cycle of 251 does not line up with power-of-two block sizes: byte 256 is 5, not 0, so
    // data shifted by such a block does not match.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

std::string GameServerProcess::toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would shift to a negative index into digits.
    for (unsigned char c : bytes) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

// Accepts both letter cases. A character that is no hex digit counts as 0 and an odd last digit is
// dropped, so "4a6" gives the single byte 0x4a.
std::string GameServerProcess::fromHex(const std::string& hex) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string s;
    s.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s.push_back(static_cast<char>(value(hex[i]) << 4 | value(hex[i + 1])));
    return s;
}

}  // namespace vorn_test
