// The demo game against its two servers, the way the run command plays it:
// the game server and the update server start on free loopback ports, and
// the host gets them through VORN_DEMO_PORT and VORN_DEMO_UPDATE_URL. The
// demo logs in, shows the server's messages (one compressed, one with the
// extra word), survives the server closing the connection, reconnects and
// checks an echo; it checks for an update, downloads the changed file and
// the pack, unpacks it and reads from both.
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

// Starts a server script in the background; it writes its port to portFile.
pid_t startServer(const std::string& command, const std::string& portFile, std::string* port) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + command + " >/dev/null 2>&1").c_str(), (char*)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 200 && port->empty(); ++i) {
        *port = vorn_test::readFile(portFile);
        if (port->empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (!port->empty() && port->back() == '\n') port->pop_back();
    return pid;
}

void stopServer(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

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

TEST(DemoNetTest, TheDemoTalksToItsServerReconnectsAndAppliesAnUpdate) {
    vorn_test::TempDir dir;
    const std::string tools = vorn_test::sourceDir() + "/tools";
    std::string port, updatePort;
    pid_t game = startServer("python3 " + tools + "/demo_server.py --port 0 --port-file " + dir.path() +
                                 "/port --timeout 60",
                             dir.path() + "/port", &port);
    pid_t update = startServer("python3 " + tools + "/demo_update/serve_update.py --port 0 --port-file " +
                                   dir.path() + "/uport --root " + dir.path() + "/update --timeout 60",
                               dir.path() + "/uport", &updatePort);
    ASSERT_FALSE(port.empty()) << "the demo server did not start";
    ASSERT_FALSE(updatePort.empty()) << "the update server did not start";

    int status = -1;
    const std::string out = runCommand("VORN_DEMO_PORT=" + port + " VORN_DEMO_UPDATE_URL=http://127.0.0.1:" +
                                           updatePort + " " + VORN_HOST_EXE + " --res " + vorn_test::sourceDir() +
                                           "/examples/demo/res --fast --writable " + dir.path() + "/writable",
                                       &status);
    stopServer(game);
    stopServer(update);

    EXPECT_EQ(status, 0) << out;
    for (const char* line : {"[demo] net: connected to 127.0.0.1:", "welcome, hero",
                             "[demo] net: message 4 (1527 bytes, type 1, extra 0): day 1:",
                             "[demo] net: message 5 (5 bytes, type 1, extra 1234): score",
                             "[demo] net: the server closed the connection; reconnecting", "(session 2)",
                             "welcome back, hero", "[demo] net: echo came back whole: true", "[demo] net: ok",
                             "[demo] update: files: 1 of 1 downloaded, all in place", "[demo] update: pack: success",
                             "[demo] update: banner from the pack:", "[demo] update: ok", "[demo] exit handler: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("script error"), std::string::npos) << out;
}
