// net::Downloader, the network manager's queued transfer loop, against nginx
// and the misbehaving server: results of every kind of answer, retries on
// length mismatches, the sibling temporary file, protocol limits, log lines
// without secrets, and a life cycle that never strands a task.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <curl/curl.h>

#include "core/update/Downloader.h"
#include "engine/base/CCLog.h"
#include "tests/core/download/DownloadPeers.h"
#include "tests/support/TestSupport.h"

using vorn_test::BadHttpServer;
using vorn_test::DownloadPeers;
using vorn_test::readFile;
using vorn_test::TempDir;
using vorn_test::pathExists;
using vorn_test::waitFor;

namespace {


// Downloads one URL with a fresh downloader and returns the finished record.
net::stDownloadUrl downloadOne(const std::string& url, const std::string& path) {
    net::Downloader downloader;
    net::stDownloadUrl record;
    EXPECT_TRUE(downloader.append("key", url.c_str(), path.c_str()));
    EXPECT_TRUE(waitFor([&] { return downloader.getDownloadedSize() == 1; }));
    EXPECT_TRUE(downloader.peekDownloaded(record));
    EXPECT_TRUE(waitFor([&] { return downloader.isFinished(); }));
    return record;
}

}  // namespace

TEST(DownloaderTest, AppendRefusesMissingArguments) {
    net::Downloader downloader;
    const char* cases[][3] = {{nullptr, "u", "p"}, {"n", nullptr, "p"}, {"n", "u", nullptr},
                              {"", "u", "p"},      {"n", "", "p"},      {"n", "u", ""}};
    for (auto& c : cases) EXPECT_FALSE(downloader.append(c[0], c[1], c[2]));
    EXPECT_FALSE(downloader.isRunning());
    EXPECT_FALSE(downloader.isFinished());  // nothing ever ran
    EXPECT_EQ(0, downloader.getDownloadedSize());
}

TEST(DownloaderTest, DownloadsFilesOfSeveralSizesOverHttpAndHttp2) {
    TempDir dir;
    auto& nginx = DownloadPeers::nginx();
    for (int64_t size : {0, 1, 1023, 1024, 3 * 1024 * 1024 + 17}) {
        const std::string name = "f" + std::to_string(size) + ".bin";
        const std::string data = BadHttpServer::patternBytes(size);
        nginx.writeFile(name, data);
        for (const std::string& url : {nginx.url("/" + name), nginx.tlsUrl("/" + name)}) {
            SCOPED_TRACE(url);
            const std::string path = dir.path() + "/" + name;
            std::remove(path.c_str());
            net::stDownloadUrl record = downloadOne(url, path);
            EXPECT_EQ(0, record.ret);
            EXPECT_EQ("key", record.name);
            EXPECT_EQ(data, readFile(path));
        }
    }
}

TEST(DownloaderTest, ResultOfEachKindOfAnswer) {
    auto& bad = DownloadPeers::bad();
    auto& nginx = DownloadPeers::nginx();
    nginx.writeFile("moved.bin", "moved here");
    struct Case {
        std::string url;
        int ret;
        int64_t size;  // bytes at the path afterwards, -1: no file
    } cases[] = {
        {nginx.url("/status/404"), 404, -1},
        {nginx.url("/status/500"), 500, -1},
        {bad.url("/status/503/20"), 503, -1},
        {bad.url("/http10/3000"), 0, 3000},        // an HTTP/1.0 status line
        {bad.url("/http10close/3000"), 0, 3000},   // ... and no length
        {bad.url("/chunked/5000"), 0, 5000},       // no Content-Length
        {bad.url("/lower/2500"), 0, 2500},         // lower-case header names
        {bad.url("/chunkedcut/5000"), 18, -1},     // truncated chunked body
        {bad.url("/longer/3000"), 18, -1},         // announced more than sent
        {bad.url("/close/5000/100"), 18, -1},      // closed early
        {bad.url("/shorter/3000"), 0, 2900},       // the announced length counts
        {nginx.url("/redirect/moved.bin"), 0, 10},  // followed
        {nginx.tlsUrl("/to-http/moved.bin"), 1, -1},  // https never falls back to http
        {"file:///etc/hostname", 1, -1},           // only http and https
        {"ftp://127.0.0.1/x", 1, -1},
        {"http://127.0.0.1:1/nothing", 7, -1},     // nothing listens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TempDir dir;
        const std::string path = dir.path() + "/out.bin";
        net::stDownloadUrl record = downloadOne(c.url, path);
        EXPECT_EQ(c.ret, record.ret);
        struct stat st;
        if (c.size < 0)
            EXPECT_FALSE(pathExists(path));
        else
            EXPECT_TRUE(stat(path.c_str(), &st) == 0 && st.st_size == c.size);
    }
}

TEST(DownloaderTest, LengthMismatchesAreRetriedFourTimesAtMost) {
    auto& bad = DownloadPeers::bad();
    TempDir dir;
    // Three mismatching answers, then a right one: success.
    engine::LogCapture::start();
    net::stDownloadUrl record = downloadOne(bad.url("/mismatch/d3/4000/3"), dir.path() + "/a");
    engine::LogCapture::stop();
    EXPECT_EQ(0, record.ret);
    EXPECT_EQ(3, record.retryCount);
    EXPECT_EQ(4, bad.requestCount("/mismatch/d3/4000/3"));
    EXPECT_EQ(4000, static_cast<int64_t>(readFile(dir.path() + "/a").size()));
    EXPECT_TRUE(engine::LogCapture::contains("ERROR: download file:" + dir.path() +
                                             "/a locallength:4000 is not match remotelength:4007"));
    // Never right: four transfers, then -2.
    record = downloadOne(bad.url("/mismatch/d9/4000/9"), dir.path() + "/b");
    EXPECT_EQ(-2, record.ret);
    EXPECT_EQ(4, bad.requestCount("/mismatch/d9/4000/9"));
    EXPECT_FALSE(pathExists(dir.path() + "/b"));
}

TEST(DownloaderTest, AFailedDownloadKeepsTheFileThatWasThere) {
    TempDir dir;
    const std::string path = dir.write("keep.txt", "the good old file");
    EXPECT_EQ(404, downloadOne(DownloadPeers::nginx().url("/status/404"), path).ret);
    EXPECT_EQ(-2, downloadOne(DownloadPeers::bad().url("/mismatch/keep/100/9"), path).ret);
    EXPECT_EQ("the good old file", readFile(path));
    EXPECT_EQ(-1, downloadOne(DownloadPeers::nginx().url("/status/404"), dir.path() + "/no/such/dir/x").ret);
}

TEST(DownloaderTest, TlsPeersAreVerified) {
    TempDir dir;
    auto& nginx = DownloadPeers::nginx();
    auto& wrong = DownloadPeers::wrongName();
    ASSERT_TRUE(wrong.started()) << wrong.error();
    nginx.writeFile("tls/a.bin", "secret payload");
    wrong.writeFile("tls/a.bin", "secret payload");
    {
        // A certificate from a CA the client does not know.
        DownloadPeers::TrustOnly foreign(wrong.caFile());
        EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, downloadOne(nginx.tlsUrl("/tls/a.bin"), dir.path() + "/ca").ret);
    }
    {
        // A trusted certificate for another host name.
        DownloadPeers::TrustOnly trusted(wrong.caFile());
        EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, downloadOne(wrong.tlsUrl("/tls/a.bin"), dir.path() + "/host").ret);
    }
    EXPECT_FALSE(pathExists(dir.path() + "/ca"));
    EXPECT_FALSE(pathExists(dir.path() + "/host"));
    // The same server with its own CA trusted.
    EXPECT_EQ(0, downloadOne(nginx.tlsUrl("/tls/a.bin"), dir.path() + "/ok").ret);
    EXPECT_EQ("secret payload", readFile(dir.path() + "/ok"));
}

TEST(DownloaderTest, LogsShowNeitherCredentialsNorQueries) {
    TempDir dir;
    const std::string secretUrl = "http://agent:s3cr3t@127.0.0.1:" + std::to_string(DownloadPeers::bad().port()) +
                                  "/http10/2000?token=t0k3n#frag";
    engine::LogCapture::start();
    EXPECT_EQ(0, downloadOne(secretUrl, dir.path() + "/x").ret);
    engine::LogCapture::stop();
    EXPECT_TRUE(engine::LogCapture::contains("url:[http://127.0.0.1:" + std::to_string(DownloadPeers::bad().port()) +
                                             "/http10/2000]"));
    for (const engine::LogLine& line : engine::LogCapture::lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("s3cr3t")) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find("t0k3n")) << line.text;
    }
}

TEST(DownloaderTest, TasksAppendedWhileTheWorkerLeavesAreNeverStranded) {
    TempDir dir;
    const std::string url = DownloadPeers::bad().url("/http10/10");
    net::Downloader downloader;
    // Each append lands right when the previous worker is leaving its loop.
    const int kRounds = 40;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(downloader.append(std::to_string(i).c_str(), url.c_str(), (dir.path() + "/r").c_str()));
        ASSERT_TRUE(waitFor([&] { return downloader.getDownloadedSize() == i + 1; })) << "round " << i;
    }
    // And a burst from another thread while the main thread drains.
    std::thread producer([&] {
        for (int i = 0; i < 20; ++i) downloader.append("b", url.c_str(), (dir.path() + "/b").c_str());
    });
    producer.join();
    ASSERT_TRUE(waitFor([&] { return downloader.getDownloadedSize() == kRounds + 20; }));
    ASSERT_TRUE(waitFor([&] { return downloader.isFinished(); }));
    net::stDownloadUrl record;
    int n = 0;
    while (downloader.peekDownloaded(record)) {
        EXPECT_EQ(0, record.ret);
        ++n;
    }
    EXPECT_EQ(kRounds + 20, n);
    EXPECT_FALSE(downloader.isRunning());
}

TEST(DownloaderTest, DestroyingItStopsARunningTransfer) {
    TempDir dir;
    auto downloader = std::make_unique<net::Downloader>();
    ASSERT_TRUE(downloader->append("s", DownloadPeers::bad().url("/stall/100000").c_str(), (dir.path() + "/s").c_str()));
    ASSERT_TRUE(waitFor([&] { return downloader->isRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the transfer start
    auto start = std::chrono::steady_clock::now();
    downloader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(pathExists(dir.path() + "/s"));
}

namespace {

// A body that does not leave until the test lets it (it touches nothing of
// the object, as thread_ex requires of a body that may outlive a stop).
std::mutex g_holdMutex;
std::condition_variable g_holdCv;
bool g_hold = true;
std::atomic<bool> g_bodyRunning{false};

class StuckDownloader : public net::Downloader {
public:
    void Run() override {
        g_bodyRunning.store(true);
        std::unique_lock<std::mutex> lock(g_holdMutex);
        g_holdCv.wait_for(lock, std::chrono::seconds(60), [] { return !g_hold; });
    }
};

void releaseBody() {
    std::lock_guard<std::mutex> lock(g_holdMutex);
    g_hold = false;
    g_holdCv.notify_all();
}

}  // namespace

TEST(DownloaderTest, TheDestructorWaitsForItsWorkerWithABound) {
    auto downloader = std::make_unique<StuckDownloader>();
    ASSERT_TRUE(downloader->append("s", "http://127.0.0.1:1/x", "/nonexistent/x"));
    ASSERT_TRUE(waitFor([] { return g_bodyRunning.load(); }));
    engine::LogCapture::start();
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        downloader.reset();
        destroyed.store(true);
    });
    // The destructor gives up after its bound, logs and returns.
    const bool logged =
        waitFor([] { return engine::LogCapture::contains("[c++][Downloader] worker did not stop"); }, nullptr, 30);
    releaseBody();
    EXPECT_TRUE(logged);
    EXPECT_TRUE(waitFor([&] { return destroyed.load(); }, nullptr, 30));
    destroyer.join();
    engine::LogCapture::stop();
}
