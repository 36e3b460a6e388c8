// FileDownloadUtil, the script-facing download queue, through the real host:
// events and callbacks in order on the main thread, destinations, unpacking,
// one temporary file per task, result codes, and a bounded exit while a
// transfer stalls. Frames are stepped; waits are bounded polls.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include <memory>
#include <vector>

#include "core/update/FileDownloadUtil.h"
#include "core/update/VornDownloader.h"
#include "engine/base/CCLog.h"
#include "tests/core/download/DownloadPeers.h"
#include "tests/core/download/ZipBuilder.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

using vorn_test::BadHttpServer;
using vorn_test::buildZip;
using vorn_test::DownloadPeers;
using vorn_test::readFile;
using vorn_test::ScriptHost;
using vorn_test::waitFor;
using vorn_test::pathExists;

// libcurl's handle creation as libvorn calls it, with a switch that makes
// the next calls fail (as curl_easy_init does when it runs out of memory).
// The rest of the time it is libcurl's own.
namespace {
// Number of coming handle creations that must still fail. It is atomic because the handle can be
// created on another thread while the test sets or clears the count.
std::atomic<int> g_failHandles{0};
}

// The test binary's own definition of the symbol is found before the shared libcurl's, so callers
// that resolve it dynamically arrive here. C linkage is needed for the names to match.
extern "C" CURL* curl_easy_init() {
    typedef CURL* (*InitFn)();
    // RTLD_NEXT searches the objects after this one, so the lookup yields libcurl's function and
    // not this one, which would recurse without end. The static is set on the first call, and C++
    // guards that against concurrent callers.
    static InitFn real = reinterpret_cast<InitFn>(dlsym(RTLD_NEXT, "curl_easy_init"));
    int left = g_failHandles.load();
    // Takes one failure from the count per refused call. When another thread changes the count
    // first, the exchange reloads left and the loop tests it again, so the count cannot drop below
    // zero. With 1 stored, one call gets null and the next goes on to the real function.
    while (left > 0)
        if (g_failHandles.compare_exchange_weak(left, left - 1)) return nullptr;
    // If the lookup found nothing, the caller sees the same null as for a failed creation.
    return real ? real() : nullptr;
}

namespace {

// The main script keeps the events in a global table so that the tests can read them back from
// C++. The four arguments are joined with bars, so one string comparison covers them: a finish
// with code -1 and two empty texts reads "download_finish|-1||". Joining nil raises a Lua error,
// so both texts must arrive as strings even when there is nothing to say.
const char* const kMain = R"(
events = {}
function onDownload(event, code, text1, text2)
    events[#events + 1] = event .. "|" .. code .. "|" .. text1 .. "|" .. text2
end
FileDownloadUtil:getInstance():registerDownloadHandler(onDownload)
)";


// The arguments of one callback call. The strings are copies, so they can be checked long after
// the call returned.
struct Done {
    int ret;
    std::string url, path;
};

// Gives each test a fresh script host with the recording handler registered, and two independent
// records: the script's events table and the C++ list filled by recorder().
class FileDownloadUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", kMain}}));
        // If the main script had not run, this would read "nil". A fatal failure here also keeps
        // the test body from running with util still null.
        ASSERT_EQ("table", host->eval("type(events)"));
        util = FileDownloadUtil::getInstance();
        // Ends with a slash, so tests append names directly, and a task given plain out treats it
        // as a folder.
        out = host->dir().path() + "/out/";
    }
    // The host has to go first. Members are destroyed in reverse order of declaration, so without
    // this reset done would be gone before the host, while callbacks from recorder() may still
    // point to it.
    void TearDown() override { host.reset(); }

    // Copies the script's table entry by entry through eval, which hands back text; hence the stoi
    // for the length. Lua counts from 1, so the first event ends up at index 0 of the vector.
    std::vector<std::string> events() {
        std::vector<std::string> list;
        int n = std::stoi(host->eval("#events"));
        for (int i = 1; i <= n; ++i) list.push_back(host->eval("events[" + std::to_string(i) + "]"));
        return list;
    }
    // Steps frames until "download_finish" arrived (bounded).
    bool stepUntilFinish() {
        // Looks at the last event alone and accepts the name as a prefix. A finish left over from
        // an earlier round would satisfy it at once, so a test that runs several rounds must empty
        // the table in between.
        return waitFor([&] { return host->eval("events[#events]").find("download_finish") == 0; },
                       [&] { host->step(1); });
    }
    // The callback holds this, so the fixture must outlive the task. It appends without a lock,
    // which relies on callbacks running on the thread that steps the frames.
    DownloadCallback recorder() {
        return [this](int ret, const std::string& u, const std::string& p) { done.push_back({ret, u, p}); };
    }

    std::unique_ptr<ScriptHost> host;
    FileDownloadUtil* util = nullptr;
    std::string out;
    std::vector<Done> done;
};

}  // namespace

TEST_F(FileDownloadUtilTest, ScriptTasksEndInEventsThenOneFinish) {
    auto& nginx = DownloadPeers::nginx();
    auto& bad = DownloadPeers::bad();
    nginx.writeFile("q/a.png", "png bytes");
    // none.png is never written, so the server answers 404. The third task's destination ends in
    // the URL's last segment, 3000, and is therefore a full path and not a folder.
    const std::string a = nginx.url("/q/a.png"), missing = nginx.url("/q/none.png"), chunked = bad.url("/chunked/3000");
    EXPECT_EQ("", host->run("local u = FileDownloadUtil:getInstance()\n"
                            "u:addDownloadTask('" + a + "', '" + out + "', 'x', false)\n"
                            "u:addDownloadTask('" + missing + "', '" + out + "', 'x', false)\n"
                            "u:addDownloadTask('" + chunked + "', '" + out + "c/3000', 'x', false)\n"));
    // Queuing a task is what switches the per-frame update on; it is expected to be off again
    // after the finish event.
    EXPECT_TRUE(util->isUpdateScheduled());
    ASSERT_TRUE(stepUntilFinish());
    // Results come in the order of queuing, and the failure in the middle does not stop the task
    // after it. For an HTTP error the code is the status itself.
    EXPECT_EQ((std::vector<std::string>{"download_success|0|" + a + "|" + out,
                                        "download_failed|404|" + missing + "|" + out,
                                        "download_success|0|" + chunked + "|" + out + "c/3000",
                                        "download_finish|-1||"}),
              events());
    EXPECT_EQ("png bytes", readFile(out + "a.png"));
    EXPECT_EQ(BadHttpServer::patternBytes(3000), readFile(out + "c/3000"));
    EXPECT_FALSE(util->isUpdateScheduled());
    host->step(5);
    EXPECT_EQ(4u, events().size());  // nothing more once finished
}

// The destination counts as a full path when it contains the URL's file name; otherwise the name
// is appended as it stands. No slash is inserted: "res/b.png" lacks "a.png", so the target becomes
// "res/b.pnga.png".
TEST_F(FileDownloadUtilTest, DestinationIsAFolderOrTheFullPath) {
    DownloadPeers::nginx().writeFile("d/a.png", "A");
    const std::string url = DownloadPeers::nginx().url("/d/a.png");
    struct Case {
        std::string destination, target;
    } cases[] = {
        {out + "res/", out + "res/a.png"},
        {out + "res/a.png", out + "res/a.png"},
        {out + "res/b.png", out + "res/b.pnga.png"},
        {out + "deep/er/still/", out + "deep/er/still/a.png"},  // missing folders are made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        done.clear();
        // Without this the finish event of the previous case would end stepUntilFinish before the
        // new download had run.
        host->run("events = {}");
        util->addDownloadTask(url.c_str(), c.destination.c_str(), "", nullptr, recorder(), false);
        ASSERT_TRUE(stepUntilFinish());
        ASSERT_EQ(1u, done.size());
        EXPECT_EQ(0, done[0].ret);
        EXPECT_EQ(url, done[0].url);
        // The callback reports the destination as the caller passed it, not the path of the file
        // that was written.
        EXPECT_EQ(c.destination, done[0].path);
        EXPECT_EQ("A", readFile(c.target));
    }
}

TEST_F(FileDownloadUtilTest, TasksWithTheSameFileNameKeepTheirOwnContent) {
    auto& nginx = DownloadPeers::nginx();
    // 2 MiB against a few bytes: if the tasks shared one temporary file called bg.png, a leftover
    // or a mixed write would show up as wrong length or content.
    const std::string big = BadHttpServer::patternBytes(2 * 1024 * 1024);
    nginx.writeFile("ui/bg.png", big);
    nginx.writeFile("map/bg.png", "small map background");
    util->addDownloadTask(nginx.url("/ui/bg.png").c_str(), (out + "ui/").c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(nginx.url("/map/bg.png").c_str(), (out + "map/").c_str(), "", nullptr, recorder(), false);
    // The large file is fetched a second time after the small one, so a reuse of the name is
    // checked in both directions, large to small and small to large.
    util->addDownloadTask(nginx.url("/ui/bg.png").c_str(), (out + "again/").c_str(), "", nullptr, recorder(), false);
    ASSERT_TRUE(stepUntilFinish());
    ASSERT_EQ(3u, done.size());
    EXPECT_EQ(big, readFile(out + "ui/bg.png"));
    EXPECT_EQ("small map background", readFile(out + "map/bg.png"));
    EXPECT_EQ(big, readFile(out + "again/bg.png"));
    // Nothing is left in the temp folder.
    EXPECT_EQ(0, std::system(("test -z \"$(ls -A " + util->getTempFolder() + ")\"").c_str()));
}

TEST_F(FileDownloadUtilTest, ZipsAreUnpackedWhenAsked) {
    auto& nginx = DownloadPeers::nginx();
    const std::string root = nginx.root();
    // Written for its folder: buildZip opens its path directly and does not create z/ itself.
    nginx.writeFile("z/.keep", "");
    ASSERT_TRUE(buildZip(root + "/z/pack.zip", {{"scripts/a.lua", "return 1"}, {"img/x/y.png", "y"}}));
    ASSERT_TRUE(buildZip(root + "/z/pack.zip.zip", {{"inner", "i"}}));
    // The good entry comes first, so unpacking has already begun when the second name tries to
    // climb out of the destination.
    ASSERT_TRUE(buildZip(root + "/z/evil.zip", {{"ok", "o"}, {"../escaped", "e"}}));
    const std::string pack = nginx.url("/z/pack.zip"), twice = nginx.url("/z/pack.zip.zip"),
                      evil = nginx.url("/z/evil.zip");
    // The last argument asks for unpacking. The third task fetches the same archive without it and
    // must get the file itself.
    util->addDownloadTask(pack.c_str(), (out + "u/").c_str(), "", nullptr, recorder(), true);
    util->addDownloadTask(twice.c_str(), (out + "c/").c_str(), "", nullptr, recorder(), true);
    util->addDownloadTask(pack.c_str(), (out + "plain/").c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(evil.c_str(), (out + "e/").c_str(), "", nullptr, recorder(), true);
    ASSERT_TRUE(stepUntilFinish());
    ASSERT_EQ(4u, done.size());
    EXPECT_EQ("return 1", readFile(out + "u/scripts/a.lua"));
    EXPECT_EQ("y", readFile(out + "u/img/x/y.png"));
    // After unpacking, the archive is not left beside its contents.
    EXPECT_FALSE(pathExists(out + "u/pack.zip"));
    EXPECT_EQ(readFile(root + "/z/pack.zip.zip"), readFile(out + "c/pack.zip.zip"));  // copied, not unpacked
    EXPECT_EQ(readFile(root + "/z/pack.zip"), readFile(out + "plain/pack.zip"));
    EXPECT_EQ(kDownloadPlaceFailed, done[3].ret);  // the unpack failed: not a success
    // "../escaped" relative to out/e/ would land directly in out/, so that is where to look for
    // it.
    EXPECT_FALSE(pathExists(out + "escaped"));
    // The same failure as seen by the script: the code in the event text, -3, is the numeric value
    // of kDownloadPlaceFailed.
    EXPECT_EQ("download_failed|-3|" + evil + "|" + out + "e/", events()[3]);
}

TEST_F(FileDownloadUtilTest, ResultCodesOfFailures) {
    auto& bad = DownloadPeers::bad();
    auto& nginx = DownloadPeers::nginx();
    nginx.writeFile("v/file.lua", "print('v')");
    const std::string md5 = "9c2f2f7c47ad9b3d0f4f0c2fd4e1bf0b";  // not the file's
    // An installed file at the target of the digest mismatch below. It must survive, which shows
    // that the digest is checked before anything is replaced.
    host->dir().write("out/keep/file.lua", "old");
    // "nourl" has neither scheme nor slash, so no file name can be taken from it and the task ends
    // with kDownloadFileError.
    util->addDownloadTask("nourl", out.c_str(), "", nullptr, recorder(), false);  // no file name
    // File names that a random temporary folder name cannot contain: a
    // destination holding the name anywhere is taken as the full file path.
    util->addDownloadTask(bad.url("/mismatch/q9/500/9/nine.bin").c_str(), out.c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(bad.url("/mismatch/q3/500/3/three.bin").c_str(), out.c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(nginx.url("/v/file.lua").c_str(), (out + "keep/").c_str(), md5.c_str(), nullptr,
                          recorder(), false, true);
    // The digest is given in upper-case hex here, and the task is still expected to end with 0.
    util->addDownloadTask(nginx.url("/v/file.lua").c_str(), (out + "ok/").c_str(),
                          "C719B0F964C2BF5E32276E823FE7B8BA", nullptr, recorder(), false, true);
    // A text that is not a digest does not fail the task: it ends with 0 and the file is placed,
    // as the last check of this test confirms.
    util->addDownloadTask(nginx.url("/v/file.lua").c_str(), (out + "free/").c_str(), "not an md5", nullptr,
                          recorder(), false, true);
    ASSERT_TRUE(stepUntilFinish());
    ASSERT_EQ(6u, done.size());
    std::vector<int> rets;
    for (const Done& d : done) rets.push_back(d.ret);
    // The mismatching tasks went to the back of the queue, so they end last.
    std::vector<int> expected{kDownloadFileError, kDownloadDigestMismatch, 0, 0, 0, kDownloadRetryLimit};
    EXPECT_EQ(expected, rets);
    // Both mismatching downloads are requested four times, yet one ends with 0 and the other with
    // kDownloadRetryLimit, as the last two results show.
    EXPECT_EQ(4, bad.requestCount("/mismatch/q9/500/9/nine.bin"));
    EXPECT_EQ(4, bad.requestCount("/mismatch/q3/500/3/three.bin"));
    EXPECT_EQ("old", readFile(out + "keep/file.lua"));
    EXPECT_EQ("print('v')", readFile(out + "free/file.lua"));
}

TEST_F(FileDownloadUtilTest, FileNamesComeFromTheUrlPathAndLogsHideQueries) {
    auto& nginx = DownloadPeers::nginx();
    nginx.writeFile("n/tok.bin", "signed content");
    nginx.writeFile("n/two words.txt", "decoded");
    // Query and fragment must reach neither the file name nor the log: the file is saved as
    // tok.bin.
    const std::string signedUrl = nginx.url("/n/tok.bin?token=s3cr3t&v=2#frag");
    const std::string spaced = nginx.url("/n/two%20words.txt?cache=b0st");
    // %2F decodes to a slash, so the name would be "a/b.txt" and point into a subfolder.
    const std::string slashed = nginx.url("/n/a%2Fb.txt?token=s3cr3t");
    // Capturing starts before the tasks are added, since adding a task already logs its URL.
    engine::LogCapture::start();
    util->addDownloadTask(signedUrl.c_str(), (out + "s/").c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(spaced.c_str(), (out + "s/").c_str(), "", nullptr, recorder(), false);
    util->addDownloadTask(slashed.c_str(), (out + "s/").c_str(), "", nullptr, recorder(), false);
    ASSERT_TRUE(stepUntilFinish());
    engine::LogCapture::stop();
    ASSERT_EQ(3u, done.size());
    EXPECT_EQ(0, done[0].ret);
    EXPECT_EQ(signedUrl, done[0].url);  // the caller gets its URL back unchanged
    EXPECT_EQ("signed content", readFile(out + "s/tok.bin"));
    EXPECT_EQ(0, done[1].ret);
    EXPECT_EQ("decoded", readFile(out + "s/two words.txt"));
    EXPECT_EQ(kDownloadFileError, done[2].ret);  // a name with a separator is refused
    // Lists the folder without the two expected names and succeeds when nothing remains, so a file
    // written under a wrong or undecoded name is caught.
    EXPECT_EQ(0, std::system(("test -z \"$(ls -A " + out + "s/ | grep -v -e '^tok.bin$' -e '^two words.txt$')\"").c_str()));
    for (const engine::LogLine& line : engine::LogCapture::lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("s3cr3t")) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find("b0st")) << line.text;
    }
    // Proves that the URL was logged, without its query. Otherwise the loop above would also pass
    // on an empty log.
    EXPECT_TRUE(engine::LogCapture::contains("addDownloadTask: url=" + nginx.url("/n/tok.bin")));
}

TEST_F(FileDownloadUtilTest, TlsPeersAreVerified) {
    auto& wrong = DownloadPeers::wrongName();
    ASSERT_TRUE(wrong.started()) << wrong.error();
    wrong.writeFile("t/a.txt", "payload");
    // The file exists on both servers, so a failed download can only come from the connection and
    // not from a 404.
    DownloadPeers::nginx().writeFile("t/a.txt", "payload");
    const std::string unknownCa = DownloadPeers::nginx().tlsUrl("/t/a.txt"), otherHost = wrong.tlsUrl("/t/a.txt");
    {
        // The trust setting is tied to this block, so the transfers have to end inside it. The
        // first URL's certificate comes from an authority outside this file; the second one's
        // authority is accepted, but its certificate is for another host name.
        DownloadPeers::TrustOnly trusted(wrong.caFile());
        util->addDownloadTask(unknownCa.c_str(), (out + "ca/").c_str(), "", nullptr, recorder(), false);
        util->addDownloadTask(otherHost.c_str(), (out + "host/").c_str(), "", nullptr, recorder(), false);
        ASSERT_TRUE(stepUntilFinish());
    }
    // 60 is libcurl's CURLE_PEER_FAILED_VERIFICATION, which covers both an unknown authority and a
    // wrong host name. Transfer errors are passed on with libcurl's own positive code.
    EXPECT_EQ((std::vector<std::string>{"download_failed|60|" + unknownCa + "|" + out + "ca/",
                                        "download_failed|60|" + otherHost + "|" + out + "host/",
                                        "download_finish|-1||"}),
              events());
    EXPECT_FALSE(pathExists(out + "ca/a.txt"));
    EXPECT_FALSE(pathExists(out + "host/a.txt"));
}

TEST_F(FileDownloadUtilTest, AWorkerWithoutAHandleReportsFinishThenInterruptAndKeepsItsTasks) {
    auto& nginx = DownloadPeers::nginx();
    nginx.writeFile("i/a.txt", "A");
    nginx.writeFile("i/b.txt", "B");
    const std::string a = nginx.url("/i/a.txt"), b = nginx.url("/i/b.txt");
    // Set before the task is queued, because the worker may create its handle as soon as the task
    // is there.
    g_failHandles.store(1);
    util->addDownloadTask(a.c_str(), out.c_str(), "", nullptr, recorder(), false);
    // stepUntilFinish does not fit here: the interrupt follows the finish, so the last event is
    // never the finish.
    ASSERT_TRUE(waitFor([&] { return events().size() >= 2; }, [&] { host->step(1); }));
    g_failHandles.store(0);
    // Both in the same update, finish first; the task is still queued.
    EXPECT_EQ((std::vector<std::string>{"download_finish|-1||", "download_inerrupt|-1||"}), events());
    // No result for the task itself: it has neither succeeded nor failed and stays in the queue.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(1u, util->getPendingCount());
    EXPECT_FALSE(util->isUpdateScheduled());
    host->step(5);
    EXPECT_EQ(2u, events().size());  // reported once
    // The next task starts a worker that takes both.
    util->addDownloadTask(b.c_str(), out.c_str(), "", nullptr, recorder(), false);
    // The last event is still the interrupt, so this waits for a new finish and cannot be met by
    // the old one.
    ASSERT_TRUE(stepUntilFinish());
    EXPECT_EQ((std::vector<std::string>{"download_finish|-1||", "download_inerrupt|-1||", "download_success|0|" + a + "|" + out,
                                        "download_success|0|" + b + "|" + out, "download_finish|-1||"}),
              events());
    EXPECT_EQ("A", readFile(out + "a.txt"));
    EXPECT_EQ("B", readFile(out + "b.txt"));
}

// Does not use the fixture, because its SetUp starts the host at once and the leftovers must be on
// disk before the start.
TEST(FileDownloadUtilStartUp, LeftoversOfEarlierRunsAreRemoved) {
    // The false delays the start until host.start() below, after the files are written.
    ScriptHost host({{"scripts/main.lua", "x = 1"}}, false);
    host.dir().write("writable/temp/7/pack.zip", "partial pack of a killed run");
    host.dir().write("writable/temp/3/a.png", "");
    host.dir().write("writable/temp/stray.bin", "x");
    host.dir().write("writable/keep.txt", "not ours to remove");
    host.start();
    const std::string temp = FileDownloadUtil::getInstance()->getTempFolder();
    EXPECT_EQ(host.dir().path() + "/writable/temp/", temp);
    EXPECT_FALSE(pathExists(temp + "7"));
    EXPECT_FALSE(pathExists(temp + "3"));
    EXPECT_FALSE(pathExists(temp + "stray.bin"));
    // The folder's contents go, but the folder itself must be there for the downloads that follow.
    EXPECT_TRUE(pathExists(temp));
    EXPECT_EQ("not ours to remove", readFile(host.dir().path() + "/writable/keep.txt"));
}

TEST_F(FileDownloadUtilTest, ACallbackMayQueueMoreAndFinishComesLast) {
    DownloadPeers::nginx().writeFile("c/one.txt", "1");
    DownloadPeers::nginx().writeFile("c/two.txt", "2");
    const std::string two = DownloadPeers::nginx().url("/c/two.txt");
    // Registering again after unregistering must leave one active handler; the count of three
    // events below would be higher if the first registration still reported.
    util->unregisterDownloadHandler();
    host->run("FileDownloadUtil:getInstance():registerDownloadHandler(onDownload)");
    // The lambda refers to locals of this test, which is fine as long as the wait below ends
    // before they go out of scope. It queues the second task while the first one, the last in the
    // queue, is being reported, so the finish event must be held back until that task is done too.
    util->addDownloadTask(DownloadPeers::nginx().url("/c/one.txt").c_str(), out.c_str(), "", nullptr,
                          [&](int ret, const std::string&, const std::string&) {
                              done.push_back({ret, "", ""});
                              util->addDownloadTask(two.c_str(), out.c_str(), "", nullptr, recorder(), false);
                          },
                          false);
    ASSERT_TRUE(stepUntilFinish());
    std::vector<std::string> list = events();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(0u, list[0].find("download_success|0|"));
    EXPECT_EQ(0u, list[1].find("download_success|0|" + two));
    EXPECT_EQ("download_finish|-1||", list[2]);
    EXPECT_EQ("2", readFile(out + "two.txt"));
}

TEST_F(FileDownloadUtilTest, WithoutAHandlerCallbacksStillRun) {
    host->run("FileDownloadUtil:getInstance():unregisterDownloadHandler()");
    EXPECT_EQ(0, util->getDownloadHandler());
    DownloadPeers::nginx().writeFile("n/h.txt", "h");
    util->addDownloadTask(DownloadPeers::nginx().url("/n/h.txt").c_str(), out.c_str(), "", nullptr, recorder(), false);
    // No events arrive without a handler, so the wait watches the callback's record and the update
    // being switched off again.
    ASSERT_TRUE(waitFor([&] { return !done.empty() && !util->isUpdateScheduled(); }, [&] { host->step(1); }));
    EXPECT_EQ(0, done[0].ret);
    EXPECT_EQ("h", readFile(out + "h.txt"));
    EXPECT_TRUE(events().empty());
}

TEST_F(FileDownloadUtilTest, ExitDuringAStalledTransferIsBoundedAndSilent) {
    util->addDownloadTask(DownloadPeers::bad().url("/stall/100000").c_str(), out.c_str(), "", nullptr, recorder(),
                          false);
    // The peer announces 100000 bytes and sends 10. Once those 10 are counted, the worker is
    // certain to be inside a transfer that makes no progress.
    ASSERT_TRUE(waitFor([&] { return util->getCurFileSize() == 10; }, [&] { host->step(1); }));
    EXPECT_EQ(100000, util->getCurFileTotalSize());
    auto start = std::chrono::steady_clock::now();
    host->purge();  // the engine's exit: the worker is stopped and joined
    // The bound is wide enough for a slow machine but far below waiting for the stalled transfer
    // to complete. util is still used after the purge, so the instance must outlive it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(util->isRunning());
    // The interrupted task gets no callback, as its receiver may already be going away during an
    // exit.
    EXPECT_TRUE(done.empty());
}

TEST_F(FileDownloadUtilTest, UnpackersForScriptsAndUpdaters) {
    const std::string zip = host->dir().path() + "/s.zip";
    ASSERT_TRUE(buildZip(zip, {{"a/b.txt", "b"}}));
    EXPECT_EQ("true", host->eval("FileDownloadUtil:getInstance():uncompress('" + zip + "', '" + out + "s/')"));
    EXPECT_EQ("b", readFile(out + "s/a/b.txt"));
    // A missing archive is an ordinary false for the script and not a Lua error.
    EXPECT_EQ("false", host->eval("FileDownloadUtil:getInstance():uncompress('" + zip + ".none', '" + out + "')"));

    engine::LogCapture::start();
    EXPECT_TRUE(VornDownloader::getInstance()->uncompress(zip.c_str(), (out + "v/").c_str()));
    engine::LogCapture::stop();
    // This unpacker writes the path of the unpacked file to the log.
    EXPECT_TRUE(engine::LogCapture::contains(out + "v/a/b.txt"));
    EXPECT_EQ(util->getTempFolder(), VornDownloader::getInstance()->getTempFolder());
    EXPECT_EQ(host->dir().path() + "/writable/temp/", util->getTempFolder());
}
