// CPU cost of the socket thread while idle, with 4 open connections to a
// loopback listener that never sends: the thread polls (select with a 100 us
// time-out, then a 30 ms sleep), and on a phone that polling is paid for in
// battery. Each iteration is one second of wall time; its "time" is the CPU
// time the process used in that second (manual time), so the numbers read
// as CPU seconds per second. Side by side: a bare loop of the same cadence
// on the same 4 sockets, which shows what the manager's bookkeeping adds.
// Target: report it (ours / bare close to 1).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/net/MsgFormatG.h"
#include "core/net/NetLimits.h"
#include "core/net/SocketManager.h"

namespace {

const int kConnections = 4;

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A loopback listener that accepts and keeps connections open, silent.
class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 16);
        socklen_t n = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                int c = accept(m_fd, nullptr, nullptr);
                if (c < 0) return;
                m_accepted.push_back(c);
            }
        });
    }
    ~Listener() {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_thread.join();
        for (int c : m_accepted) close(c);
    }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<int> m_accepted;  // the accept thread's until join
};

// Runs one-second windows and reports the CPU time of each.
template <class F>
void measureWindows(benchmark::State& state, F&& idle) {
    for (auto _ : state) {
        const double c0 = processCpuSeconds();
        idle();
        state.SetIterationTime(processCpuSeconds() - c0);
    }
}

void BM_SocketManagerIdle(benchmark::State& state) {
    Listener listener;
    net::SocketManager m;
    m.init(false);
    m.registerConnectProcessDelegate(&net::MsgFormatG::frameRule());
    m.RunThread();
    for (int i = 0; i < kConnections; ++i) m.addConnect(i + 1, "127.0.0.1", listener.port());
    // Take the four "connected" records before measuring.
    std::vector<char> buffer(net::kRecvRingSize);
    int connected = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (connected < kConnections && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
        uint32_t index = 0;
        int32_t code = -1;
        m.PeekMessage(buffer.data(), uint32_t(buffer.size()), index, code);
        if (code == net::kRecvConnected) ++connected;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (connected < kConnections) state.SkipWithError("connections did not open");
    measureWindows(state, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    m.stop();
}

// The same cadence with nothing else: select on the 4 sockets, then sleep.
void BM_BareSelectLoopIdle(benchmark::State& state) {
    Listener listener;
    std::vector<int> fds;
    for (int i = 0; i < kConnections; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(listener.port());
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    std::atomic<bool> run{true};
    std::thread loop([&] {
        while (run.load(std::memory_order_relaxed)) {
            fd_set r, e;
            FD_ZERO(&r);
            FD_ZERO(&e);
            int top = -1;
            for (int fd : fds) {
                FD_SET(fd, &r);
                FD_SET(fd, &e);
                if (fd > top) top = fd;
            }
            timeval tv{0, 100};
            select(top + 1, &r, nullptr, &e, &tv);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    measureWindows(state, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    run = false;
    loop.join();
    for (int fd : fds) close(fd);
}

}  // namespace

BENCHMARK(BM_SocketManagerIdle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSelectLoopIdle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        std::printf("socket thread idle with %d connections: %.0f us of CPU per second\n", kConnections,
                    r.time("BM_SocketManagerIdle"));
        r.printRatio("BM_SocketManagerIdle", "BM_BareSelectLoopIdle", "idle CPU, manager / bare select loop",
                     "report");
    });
}
