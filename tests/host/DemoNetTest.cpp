// The demo game against the demo server, the way the run command plays it:
// the server is started on a free loopback port and the host gets the port
// through VORN_DEMO_PORT. The demo logs in, shows the server's messages (one
// compressed, one with the extra word), survives the server closing the
// connection, reconnects and checks an echo.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

std::string runCommand(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace

TEST(DemoNetTest, TheDemoTalksToTheDemoServerAndReconnectsAfterItsClose) {
    vorn_test::TempDir dir;
    const std::string portFile = dir.path() + "/port";
    const std::string server = "python3 " + vorn_test::sourceDir() + "/tools/demo_server.py --port 0 --port-file " +
                               portFile + " --timeout 60";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + server + " >/dev/null 2>&1").c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string port;
    for (int i = 0; i < 200 && port.empty(); ++i) {
        port = vorn_test::readFile(portFile);
        if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (!port.empty() && (port.back() == '\n')) port.pop_back();
    ASSERT_FALSE(port.empty()) << "the demo server did not start";

    int status = -1;
    const std::string out = runCommand("VORN_DEMO_PORT=" + port + " " + VORN_HOST_EXE + " --res " +
                                           vorn_test::sourceDir() + "/examples/demo/res --fast --writable " +
                                           dir.path(),
                                       &status);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);

    EXPECT_EQ(status, 0) << out;
    for (const char* line : {"[demo] net: connected to 127.0.0.1:", "welcome, hero",
                             "[demo] net: message 4 (1527 bytes, type 1, extra 0): day 1:",
                             "[demo] net: message 5 (5 bytes, type 1, extra 1234): score",
                             "[demo] net: the server closed the connection; reconnecting", "(session 2)",
                             "welcome back, hero", "[demo] net: echo came back whole: true", "[demo] net: ok",
                             "[demo] exit handler: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("script error"), std::string::npos) << out;
}
