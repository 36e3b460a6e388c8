#pragma once
// A child process for the HTTP test peers: started with posix_spawn (its
// standard output on a pipe when asked), stopped with a signal, then killed
// and reaped after a bound.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn_test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up on PATH. False when it could not be started.
    bool start(const std::vector<std::string>& argv, bool pipeStdout);
    // One line of the child's standard output (without "\n"); false on a
    // time-out or end of output.
    bool readLine(std::string* line, int timeoutMs);
    bool running();
    // Sends sig, waits up to waitMs for the exit, then SIGKILLs and reaps.
    // True when it exited on its own within the bound.
    bool stop(int sig, int waitMs);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

}  // namespace vorn_test
