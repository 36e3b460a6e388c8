// CurlDown, the resumable pack download, against nginx and the misbehaving
// server: size query limits, resume at every edge, servers that ignore or
// misplace ranges, error pages, the salted-length digest, stop and stall.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/update/CurlDown.h"
#include "core/update/CurlDownDelegate.h"
#include "core/util/MD5Util.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/core/download/DownloadPeers.h"
#include "tests/support/TestSupport.h"

using vorn_test::BadHttpServer;
using vorn_test::DownloadPeers;
using vorn_test::readFile;
using vorn_test::TempDir;
using vorn_test::fileSize;
using vorn_test::waitFor;

namespace {

// The digest publishers compute: MD5 of the salt and the decimal length.
std::string expectedDigest(int64_t length) {
    std::string text = std::string(VORN_DOWNLOAD_SALT) + std::to_string(length);
    char out[33];
    return MD5_sign_r(text.data(), text.size(), out);
}


// Records every report (from whichever thread).
class Recorder : public CurlDownDelegate {
public:
    struct Report {
        std::string kind;  // "error", "progress", "success"
        int code = 0;
        std::string text;
        double percent = 0, done = 0, total = 0;
    };
    void onError(int code, const char* text) override { add({"error", code, text}); }
    void onProgress(double percent, CurlDown*, const char* path, double done, double total) override {
        add({"progress", 0, path, percent, done, total});
    }
    void onSuccess(const char* path) override { add({"success", 0, path}); }

    std::vector<Report> reports() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // The reports other than progress, as "kind:code:text".
    std::vector<std::string> outcomes() {
        std::vector<std::string> out;
        for (const Report& r : reports())
            if (r.kind != "progress") out.push_back(r.kind + ":" + std::to_string(r.code) + ":" + r.text);
        return out;
    }

private:
    void add(const Report& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(r);
    }
    std::mutex m_mutex;
    std::vector<Report> m_reports;
};

// One whole download on the calling thread; the reports it made.
std::vector<std::string> runDown(const std::string& url, const std::string& folder, const std::string& digest,
                                 Recorder* recorder = nullptr, int timeout = CurlDown::kDefaultTimeout) {
    Recorder local;
    Recorder* r = recorder ? recorder : &local;
    CurlDown* down = new CurlDown(url, folder, digest);
    down->mTimeout = timeout;
    down->setDelegate(r);
    down->downloadControler();
    down->release();
    return r->outcomes();
}

std::string success(const std::string& path) { return "success:0:" + path; }
const char* const kNetError = "error:1:";

class CurlDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = BadHttpServer::patternBytes(kSize);
        DownloadPeers::nginx().writeFile("packs/p.zip", m_data);
        m_folder = m_dir.path() + "/local/";
        ::mkdir(m_folder.c_str(), 0777);
        m_path = m_folder + "p.zip";
    }
    static constexpr int64_t kSize = 300 * 1024 + 7;
    TempDir m_dir;
    std::string m_data, m_folder, m_path;
};

}  // namespace

TEST_F(CurlDownTest, DownloadsAndChecksTheSaltedLengthDigest) {
    Recorder recorder;
    const std::string digest = expectedDigest(kSize);
    EXPECT_EQ(digest, CurlDown::saltedLengthDigest(kSize));
    engine::LogCapture::start();
    EXPECT_EQ((std::vector<std::string>{success(m_path)}),
              runDown(DownloadPeers::nginx().url("/packs/p.zip"), m_folder, digest, &recorder));
    engine::LogCapture::stop();
    EXPECT_EQ(m_data, readFile(m_path));
    for (const engine::LogLine& line : engine::LogCapture::lines())
        EXPECT_EQ(std::string::npos, line.text.find(VORN_DOWNLOAD_SALT)) << line.text;
    EXPECT_TRUE(engine::LogCapture::contains("md5:" + digest));

    // Progress: only after bytes arrived, growing, ending at the whole size.
    std::vector<Recorder::Report> reports = recorder.reports();
    ASSERT_GE(reports.size(), 2u);
    double last = 0;
    for (const Recorder::Report& r : reports) {
        if (r.kind != "progress") continue;
        EXPECT_GT(r.done, 0);
        EXPECT_GE(r.done, last);
        EXPECT_EQ(static_cast<double>(kSize), r.total);
        EXPECT_EQ(m_path, r.text);
        last = r.done;
    }
    EXPECT_EQ(static_cast<double>(kSize), last);
    EXPECT_EQ(100.0, reports[reports.size() - 2].percent);

    // Upper-case hex is the same digest; HTTP/2 over TLS works the same.
    std::remove(m_path.c_str());
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ((std::vector<std::string>{success(m_path)}),
              runDown(DownloadPeers::nginx().tlsUrl("/packs/p.zip"), m_folder, upper));
    EXPECT_EQ(m_data, readFile(m_path));
}

TEST_F(CurlDownTest, TheFileIsNamedAfterTheUrlPathAndLogsHideQueries) {
    const std::string url = DownloadPeers::nginx().url("/packs/p.zip?token=s3cr3t#frag");
    engine::LogCapture::start();
    EXPECT_EQ((std::vector<std::string>{success(m_path)}), runDown(url, m_folder, expectedDigest(kSize)));
    // A name that would leave the folder is refused before any request.
    EXPECT_EQ((std::vector<std::string>{kNetError}),
              runDown(DownloadPeers::nginx().url("/packs/..%2Fp.zip?token=s3cr3t"), m_folder, expectedDigest(kSize)));
    engine::LogCapture::stop();
    EXPECT_EQ(m_data, readFile(m_path));
    EXPECT_EQ(-1, fileSize(m_dir.path() + "/p.zip"));
    for (const engine::LogLine& line : engine::LogCapture::lines())
        EXPECT_EQ(std::string::npos, line.text.find("s3cr3t")) << line.text;
    EXPECT_EQ(std::string::npos, DownloadPeers::nginx().accessLog().find("..%2F"));
}

TEST_F(CurlDownTest, TlsPeersAreVerified) {
    auto& wrong = DownloadPeers::wrongName();
    ASSERT_TRUE(wrong.started()) << wrong.error();
    wrong.writeFile("packs/p.zip", m_data);
    {
        // A certificate from a CA the client does not know.
        DownloadPeers::TrustOnly foreign(wrong.caFile());
        EXPECT_EQ((std::vector<std::string>{kNetError}),
                  runDown(DownloadPeers::nginx().tlsUrl("/packs/p.zip"), m_folder, expectedDigest(kSize)));
        // A trusted certificate for another host name.
        EXPECT_EQ((std::vector<std::string>{kNetError}),
                  runDown(wrong.tlsUrl("/packs/p.zip"), m_folder, expectedDigest(kSize)));
    }
    EXPECT_EQ(-1, fileSize(m_path));
    // No request got through the handshake.
    EXPECT_EQ(std::string::npos, wrong.accessLog().find("/packs/p.zip"));
}

TEST_F(CurlDownTest, ResumesFromEveryEdge) {
    auto& nginx = DownloadPeers::nginx();
    for (int64_t have : {int64_t(0), int64_t(1), kSize / 2, kSize - 1, kSize}) {
        for (const std::string& url : {nginx.url("/packs/p.zip"), nginx.url("/noranges/packs/p.zip"),
                                       DownloadPeers::bad().url("/norange/" + std::to_string(kSize))}) {
            SCOPED_TRACE(url + " from " + std::to_string(have));
            const std::string path = m_dir.write("local/" + url.substr(url.rfind('/') + 1),
                                                 m_data.substr(0, static_cast<size_t>(have)));
            EXPECT_EQ((std::vector<std::string>{success(path)}), runDown(url, m_folder, expectedDigest(kSize)));
            EXPECT_EQ(m_data, readFile(path));
        }
    }
    // What was asked of nginx: the range after the local part.
    const std::string log = nginx.accessLog();
    EXPECT_NE(std::string::npos, log.find("GET /packs/p.zip 206 " + std::to_string(kSize - 1) + " bytes=1-"));
    EXPECT_NE(std::string::npos, log.find("GET /packs/p.zip 416 "));
}

TEST_F(CurlDownTest, ALocalFileLongerThanThePackStartsOver) {
    m_dir.write("local/p.zip", m_data + "stale tail of an older pack");
    EXPECT_EQ((std::vector<std::string>{success(m_path)}),
              runDown(DownloadPeers::nginx().url("/packs/p.zip"), m_folder, expectedDigest(kSize)));
    EXPECT_EQ(m_data, readFile(m_path));
}

TEST_F(CurlDownTest, ADigestMismatchEmptiesTheFileSoTheNextAttemptStartsOver) {
    const std::string url = DownloadPeers::nginx().url("/packs/p.zip");
    EXPECT_EQ((std::vector<std::string>{"error:4:" + m_path}), runDown(url, m_folder, expectedDigest(kSize + 1)));
    EXPECT_EQ(0, fileSize(m_path));
    EXPECT_EQ((std::vector<std::string>{success(m_path)}), runDown(url, m_folder, expectedDigest(kSize)));
    EXPECT_EQ(m_data, readFile(m_path));
}

TEST_F(CurlDownTest, AnEmptyDigestAcceptsACompleteFile) {
    EXPECT_EQ((std::vector<std::string>{success(m_path)}), runDown(DownloadPeers::nginx().url("/packs/p.zip"), m_folder, ""));
    EXPECT_EQ(m_data, readFile(m_path));
}

TEST_F(CurlDownTest, SizeQueryRefusesSmallAndFailedAnswers) {
    auto& bad = DownloadPeers::bad();
    struct Case {
        std::string url;
        bool ok;
    } cases[] = {
        {bad.url("/pack/1023"), false},
        {bad.url("/pack/1024"), true},
        {bad.url("/status/404/5000"), false},  // an error page bigger than 1 KiB
        {bad.url("/status/500/5000"), false},
        {bad.url("/chunked/5000"), false},  // unknown size
        {bad.url("/redirect/302/pack/2048"), true},
        {DownloadPeers::nginx().url("/status/404"), false},
        {DownloadPeers::nginx().tlsUrl("/to-http/packs/p.zip"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TempDir dir;
        const std::string folder = dir.path() + "/";
        std::vector<std::string> outcome = runDown(c.url, folder, "");
        ASSERT_EQ(1u, outcome.size());
        if (c.ok) {
            EXPECT_EQ(0u, outcome[0].find("success:0:"));
        } else {
            EXPECT_EQ(kNetError, outcome[0]);
            // Nothing was transferred, so no file was made.
            size_t slash = c.url.rfind('/');
            EXPECT_EQ(-1, fileSize(folder + c.url.substr(slash + 1)));
        }
    }
}

TEST_F(CurlDownTest, ErrorAnswersToAResumeNeverTouchThePartialFile) {
    auto& bad = DownloadPeers::bad();
    const int64_t n = 50000;
    const std::string part = BadHttpServer::patternBytes(n).substr(0, 20000);
    for (std::string route : {"/rangeerror/50000/500", "/rangeerror/50000/404", "/rangeerror/50000/503"}) {
        SCOPED_TRACE(route);
        const std::string path = m_dir.write("local/" + route.substr(route.rfind('/') + 1), part);
        EXPECT_EQ((std::vector<std::string>{kNetError}), runDown(bad.url(route), m_folder, expectedDigest(n)));
        EXPECT_EQ(part, readFile(path));
    }
    // A range that does not start at the local end is not appended: the
    // attempt starts over without a range.
    const std::string path = m_dir.write("local/50000", part);
    EXPECT_EQ((std::vector<std::string>{success(path)}), runDown(bad.url("/badrange/50000"), m_folder, expectedDigest(n)));
    EXPECT_EQ(BadHttpServer::patternBytes(n), readFile(path));
}

TEST_F(CurlDownTest, PutsTheFolderFirstInTheSearchPathsOnce) {
    auto* fu = engine::CCFileUtils::sharedFileUtils();
    fu->setSearchPaths({"other/"});
    const std::string url = DownloadPeers::nginx().url("/packs/p.zip");
    runDown(url, m_folder, "");
    runDown(url, m_folder, "");
    std::vector<std::string> paths = fu->getSearchPaths();
    ASSERT_EQ(2u, paths.size());
    EXPECT_EQ(m_folder, paths[0]);
}

TEST_F(CurlDownTest, AStopEndsTheTransferWithinASecondAndSilencesReports) {
    auto& bad = DownloadPeers::bad();
    // A rate-limited transfer, a silent one, and a size query that never
    // gets an answer.
    for (const std::string& url : {DownloadPeers::nginx().url("/slow/packs/p.zip"), bad.url("/stall/100000"),
                                   bad.url("/stallhead")}) {
        SCOPED_TRACE(url);
        Recorder recorder;
        CurlDown* down = new CurlDown(url, m_folder, "");
        down->setDelegate(&recorder);
        down->retain();  // the thread's own reference
        std::atomic<bool> done{false};
        std::thread worker([&] {
            down->downloadControler();
            down->release();
            done = true;
        });
        if (url.find("stallhead") == std::string::npos)  // bytes arrived
            EXPECT_TRUE(waitFor([&] { return !recorder.reports().empty(); }));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the HEAD
        auto start = std::chrono::steady_clock::now();
        down->setStopDown();
        const size_t reportsAtStop = recorder.reports().size();
        EXPECT_TRUE(down->isStopped());
        EXPECT_TRUE(waitFor([&] { return done.load(); }, nullptr, 10));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
        worker.join();
        down->release();
        EXPECT_TRUE(recorder.outcomes().empty());
        EXPECT_EQ(reportsAtStop, recorder.reports().size());  // nothing after the stop
    }
    // The partial files stay for a later attempt.
    EXPECT_GT(fileSize(m_path), 0);
    EXPECT_LT(fileSize(m_path), kSize);
    EXPECT_EQ(10, fileSize(m_folder + "100000"));
}

TEST_F(CurlDownTest, AStalledTransferEndsAfterTheStallLimit) {
    // libcurl judges the speed over a window of a few seconds, so the end
    // comes some seconds after the limit.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ((std::vector<std::string>{kNetError}),
              runDown(DownloadPeers::bad().url("/stall/100000"), m_folder, "", nullptr, /*timeout=*/2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(10, fileSize(m_folder + "100000"));
}
