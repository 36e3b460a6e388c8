/*
 * Spawns a program, reads its output line by line through an optional pipe, and ends it by signal.
 * The methods share m_pid and m_out, where -1 means no child and no pipe. Both running() and
 * stop() can reap the child, and then clear m_pid so that a later call cannot signal a reused pid.
 */
#include "tests/servers/http/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace vorn_test {

ChildProcess::~ChildProcess() { stop(SIGTERM, 5000); }

bool ChildProcess::start(const std::vector<std::string>& argv, bool pipeStdout) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeStdout) {
        // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 does
        // not inherit the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeStdout) {
        // While the parent held the write end, readLine would never see end of file.
        close(fds[1]);
        m_out = fds[0];
    }
    if (rc != 0) {
        m_pid = -1;
        if (m_out >= 0) close(m_out);
        m_out = -1;
        return false;
    }
    return true;
}

// One read may bring several lines, so m_pending keeps what follows the newline for the next call.
bool ChildProcess::readLine(std::string* line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            *line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return true;
        }
        if (m_out < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) return false;
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

bool ChildProcess::running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::stop(int sig, int waitMs) {
    if (m_out >= 0) close(m_out);
    m_out = -1;
    if (m_pid <= 0) return true;
    kill(m_pid, sig);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the blocking waitpid can follow. The false result tells the
    // caller that force was needed.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return false;
}

}  // namespace vorn_test
