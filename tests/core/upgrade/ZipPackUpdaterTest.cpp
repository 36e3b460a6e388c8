// The four zip-pack updaters and ZipProgress, through their script bindings,
// against a real nginx (a rate-limited location for long transfers).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "core/update/NewResUpdater.h"
#include "core/update/VornResUpdater.h"
#include "core/update/VornUpdaterNew.h"
#include "core/update/VornUpdaterNew2.h"
#include "core/work/MainThreadQueue.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/core/download/DownloadTestUtil.h"
#include "tests/core/upgrade/UpgradeTestSupport.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

using upgrade_test::entryText;
using upgrade_test::fileExists;
using upgrade_test::makeZip;
using upgrade_test::numberedEntries;
using upgrade_test::stepFrames;
using upgrade_test::stepUntil;
using upgrade_test::ZipEntry;
using vorn_test::ScriptHost;

namespace {

// State reports and unpacking counts go into the same events list; the word zip in front of the
// counts tells states() which entries to keep in full.
const std::string kZipScript = std::string(upgrade_test::kEventRecorder) +
    "function state(...) rec(...) end\n"
    "function zip(...) rec('zip', ...) end\n";

// 204800 bytes per second: a 300 KiB pack takes about 1.5 seconds and a 2 MiB pack about ten, long
// enough to catch a transfer under way.
const int64_t kSlowRate = 200 * 1024;

std::string zipPack(const std::vector<ZipEntry>& entries, int padBytes = 3000) {
    return upgrade_test::makePack(entries, padBytes);
}

std::vector<std::string> split(const std::string& joined) {
    std::vector<std::string> out;
    std::stringstream ss(joined);
    std::string item;
    while (std::getline(ss, item, '|')) out.push_back(item);
    return out;
}

// The events with runs of "progress" collapsed to one "progress".
std::vector<std::string> states(const std::vector<std::string>& events) {
    // An event is cut at its first space, so startDown 0 0, progress 1 9, progress 5 9, success 9
    // 9 becomes startDown, progress, success. Just neighbouring progress events merge; one that
    // follows another state is listed again.
    std::vector<std::string> out;
    for (const std::string& e : events) {
        std::string s = e.substr(0, e.find(' '));
        if (s == "progress" && !out.empty() && out.back() == "progress") continue;
        out.push_back(s == "zip" ? e : s);
    }
    return out;
}

// Scripts call the updaters, whose handlers append to the Lua events list, and the tests read that
// list, the files on disk and the C++ getters. VornResUpdater and NewResUpdater unpack into
// localRes(), VornUpdaterNew and VornUpdaterNew2 into versionFolder(). Before a download a script
// calls initPath, which startDownZip depends on, usually sets a handler, and calls start for the
// per-frame report.
class ZipPackTest : public upgrade_test::NginxTest<upgrade_test::PlainNginx<kSlowRate>> {
protected:
    void SetUp() override {
        NginxTest::SetUp();
        m_host.reset(new ScriptHost({{"scripts/main.lua", kZipScript}}));
    }
    void TearDown() override { m_host.reset(); }

    // Serves a pack; returns its URL (under /slow/ when slow).
    std::string serve(const std::string& file, const std::string& data, bool slow = false) {
        s_nginx->writeFile(m_name + "/" + file, data);
        return s_nginx->url((slow ? "/slow/" : "/") + m_name + "/" + file);
    }
    std::string run(const std::string& code) { return m_host->run(code); }
    std::vector<std::string> events() { return split(m_host->eval("joined()")); }
    // The list is empty at first and after a script resets it; the empty text then replaces nil
    // and matches no expected state.
    std::string lastEvent() { return m_host->eval("events[#events] or ''"); }
    // Compares the newest event alone, so a script has to reset events before an action whose
    // expected state may already stand at the end of the list.
    bool waitFor(const std::string& prefix, int timeoutMs = 20000) {
        return stepUntil([&] { return lastEvent().compare(0, prefix.size(), prefix) == 0; }, timeoutMs);
    }
    std::string writable() const { return m_host->dir().path() + "/writable/"; }
    std::string localRes() const { return writable() + "localRes/"; }
    std::string versionFolder() const { return writable() + "upgrade/1.0/"; }

    std::unique_ptr<ScriptHost> m_host;
};

TEST_F(ZipPackTest, VornResUpdaterReportsProgressEveryFrameAndSuccessOnceAfterUnpacking) {
    std::string data = zipPack({{"res/", ""}, {"res/a.txt", "from the pack"}}, 300 * 1024);
    std::string url = serve("p.zip", data, true);
    ASSERT_EQ("", run("u = VornResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    std::vector<std::string> paths = engine::CCFileUtils::sharedFileUtils()->getSearchPaths();
    // Search paths are tried in order, so as the last entry this folder yields to those before it.
    // VornUpdaterNew puts its folder first instead.
    EXPECT_EQ(localRes(), paths.back());
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    ASSERT_TRUE(waitFor("success")) << m_host->eval("joined()");
    EXPECT_EQ("from the pack", vorn_test::readFile(localRes() + "res/a.txt"));
    std::vector<std::string> all = events();
    EXPECT_EQ((std::vector<std::string>{"startDown", "progress", "success"}), states(all));
    // states() hides how often progress came, so the raw events are counted: a transfer of 1.5
    // seconds must bring at least two.
    EXPECT_GE(std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.find("progress") == 0; }), 2);
    EXPECT_EQ("success " + std::to_string(data.size()) + " " + std::to_string(data.size()), all.back());
    // Every other state is reported once.
    stepFrames(10);
    EXPECT_EQ(all.size(), events().size());
    // The pack stays for a later resume.
    EXPECT_TRUE(fileExists(localRes() + "p.zip"));
}

TEST_F(ZipPackTest, StartingAgainDuringADownloadReplacesTheRunningAttempt) {
    std::string data = zipPack({{"a.txt", "whole"}}, 400 * 1024);
    std::string url = serve("p.zip", data, true);
    ASSERT_EQ("", run("u = VornResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    std::string start = "u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')";
    ASSERT_EQ("", run(start));
    ASSERT_TRUE(waitFor("progress"));
    ASSERT_EQ("", run(start));
    ASSERT_TRUE(waitFor("progress"));
    ASSERT_EQ("", run(start));
    ASSERT_TRUE(waitFor("success", 30000)) << m_host->eval("joined()");
    EXPECT_EQ("whole", vorn_test::readFile(localRes() + "a.txt"));
    // The attempts share one target file. The digest depends on the length alone and would miss
    // bytes mixed from two attempts, so the whole content is compared.
    EXPECT_EQ(data, vorn_test::readFile(localRes() + "p.zip"));
    std::vector<std::string> s = states(events());
    EXPECT_EQ(1, std::count(s.begin(), s.end(), "success"));
    // A replaced attempt must end silently: no digest error from its unfinished file may reach the
    // script.
    EXPECT_EQ(0, std::count(s.begin(), s.end(), "zipMd5Error"));
}

TEST_F(ZipPackTest, AnUnpackFailureIsNeverReportedAsSuccess) {
    std::string data = zipPack({{"ok.txt", "fine"}, {"../outside.txt", "escape"}});
    std::string url = serve("p.zip", data);
    ASSERT_EQ("", run("u = VornResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    // VornResUpdater reports a failed unpacking as zipMd5Error, the state it also uses for a wrong
    // digest, while NewResUpdater has a separate zipError.
    ASSERT_TRUE(waitFor("zipMd5Error")) << m_host->eval("joined()");
    std::vector<std::string> s = states(events());
    EXPECT_EQ(0, std::count(s.begin(), s.end(), "success"));
    EXPECT_FALSE(fileExists(writable() + "outside.txt"));
    // Emptied: kept whole it would pass the length digest and fail again on
    // every retry.
    EXPECT_EQ(0, vorn_test::fileSize(localRes() + "p.zip"));
}

TEST_F(ZipPackTest, ErrorStatesFollowTheDownloadResult) {
    std::string data = zipPack({{"a.txt", "x"}});
    std::string good = serve("p.zip", data);
    struct Case {
        std::string url, digest, state;
    } cases[] = {
        {good, "0", "zipMd5Error"},
        {s_nginx->url("/" + m_name + "/missing.zip"), "", "netError"},
    };
    ASSERT_EQ("", run("u = VornResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    // The digest 0 does not match the pack, while the missing file fails in the transfer itself.
    // Events are not reset between the cases; that works because the expected states differ.
    for (const Case& c : cases) {
        ASSERT_EQ("", run("u:startDownZip('p', '" + c.url + "', '" + c.digest + "')"));
        EXPECT_TRUE(waitFor(c.state)) << c.url << ": " << m_host->eval("joined()");
    }
}

TEST_F(ZipPackTest, StartingBeforeInitPathIsRefused) {
    ASSERT_EQ("", run("u = VornUpdaterNew:getInstance(); u:setDownCompleteFun(state)"));
    // The refusal is reported inside the call: the event is read without a frame in between, and
    // both numbers are 0 because nothing was transferred. The address has no part in the result.
    ASSERT_EQ("", run("u:startDownZip('p', 'http://127.0.0.1:1/p.zip', '')"));
    EXPECT_EQ("error 0 0", lastEvent());
}

TEST_F(ZipPackTest, VornUpdaterNewWorksWithoutAHandlerAndCancels) {
    std::string data = zipPack({{"res/", ""}, {"res/n.txt", "new"}});
    std::string url = serve("p.zip", data);
    // No handler is set, so the script sees no events and the result is read from getState() in
    // C++.
    ASSERT_EQ("", run("u = VornUpdaterNew:getInstance(); u:initPath(); u:start()"));
    EXPECT_EQ(versionFolder(), engine::CCFileUtils::sharedFileUtils()->getSearchPaths().front());
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    // The pack is unpacked on the download thread; the state follows the last entry.
    EXPECT_TRUE(stepUntil([&] { return VornUpdaterNew::getInstance()->getState() == "success"; }))
        << VornUpdaterNew::getInstance()->getState();
    EXPECT_EQ("new", vorn_test::readFile(versionFolder() + "res/n.txt"));

    // A cancelled download ends its transfer and reports nothing more.
    // Whole, the pack would take about ten seconds.
    std::string big = zipPack({{"b.txt", "b"}}, 2 * 1024 * 1024);
    std::string slow = serve("big.zip", big, true);
    ASSERT_EQ("", run("u:setDownCompleteFun(state); u:startDownZip('big', '" + slow + "', '')"));
    ASSERT_TRUE(waitFor("progress"));
    ASSERT_EQ("", run("u:cancelDown()"));
    // Cancelling does not set a state of its own, so the value read now must still be there after
    // the frames below.
    std::string stateAfterCancel = VornUpdaterNew::getInstance()->getState();
    const std::string uri = "/slow/" + m_name + "/big.zip";
    // nginx logs the transfer when it ends: cut off by the cancel.
    ASSERT_TRUE(stepUntil([&] { return upgrade_test::sentBytes(*s_nginx, uri) >= 0; }, 20000)) << s_nginx->accessLog();
    // Half of 2 MiB is about five seconds at the slow rate, so a smaller count means that the
    // cancel ended the transfer.
    EXPECT_LT(upgrade_test::sentBytes(*s_nginx, uri), static_cast<int64_t>(big.size()) / 2);
    stepFrames(30);
    EXPECT_EQ(stateAfterCancel, VornUpdaterNew::getInstance()->getState());
    EXPECT_EQ("progress", stateAfterCancel);
    EXPECT_FALSE(fileExists(versionFolder() + "b.txt"));
    EXPECT_GT(static_cast<int64_t>(big.size()), vorn_test::fileSize(versionFolder() + "big.zip"));
}

TEST_F(ZipPackTest, NewResUpdaterUnpacks250EntriesAHundredPerFrame) {
    // makeZip is used because makePack would add a pad entry and make it 251. The headers of 250
    // entries alone lift the archive above 1 KiB.
    std::string data = makeZip(numberedEntries(250));
    std::string url = serve("p.zip", data);
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state);"
                      "u:setZipProgressFun(zip); u:start()"));
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    ASSERT_TRUE(waitFor("success")) << m_host->eval("joined()");
    std::vector<std::string> s = states(events());
    auto start = std::find(s.begin(), s.end(), "zipCompressStart");
    ASSERT_NE(s.end(), start) << m_host->eval("joined()");
    // The first report comes before an entry is unpacked; 250 entries at a hundred per frame take
    // three batches, the last with 50.
    EXPECT_EQ((std::vector<std::string>{"zipCompressStart", "zip 0 250", "zip 100 250", "zip 200 250", "zip 250 250",
                                        "success"}),
              std::vector<std::string>(start, s.end()));
    // The edges of the batches: first and last of the first hundred, first of the second, and the
    // very last entry.
    for (int i : {0, 99, 100, 249}) {
        char name[32];
        snprintf(name, sizeof name, "d/f%03d.txt", i);
        EXPECT_EQ(entryText(i), vorn_test::readFile(localRes() + name)) << name;
    }
    // The per-frame report stopped when the unpacking began.
    EXPECT_FALSE(NewResUpdater::getInstance()->isReportScheduled());
}

TEST_F(ZipPackTest, NewResUpdaterEmptiesADownloadedPackThatFailsToUnpackButNotAScriptsArchive) {
    std::string data = zipPack({{"ok.txt", "fine"}, {"../outside.txt", "escape"}});
    std::string url = serve("p.zip", data);
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    ASSERT_TRUE(waitFor("zipError")) << m_host->eval("joined()");
    // A downloaded pack can be fetched again, so it is emptied; the updater has no source for a
    // script's archive.
    EXPECT_EQ(0, vorn_test::fileSize(localRes() + "p.zip"));
    // The same archive handed over by a script stays as it is.
    vorn_test::TempDir packs;
    std::string own = packs.write("own.zip", data);
    // The reset removes the zipError of the download; otherwise the old event would satisfy the
    // wait at once.
    ASSERT_EQ("", run("events = {}; u:zipUncompress('" + own + "')"));
    ASSERT_TRUE(waitFor("zipError")) << m_host->eval("joined()");
    EXPECT_EQ(data, vorn_test::readFile(own));
}

TEST_F(ZipPackTest, NewResUpdaterReportsARefusedHandOver) {
    std::string data = zipPack({{"a.txt", "x"}});
    std::string url = serve("p.zip", data);
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    ASSERT_EQ("", run("u:startDownZip('p', '" + url + "', '" + upgrade_test::packDigest(data) + "')"));
    // Something stopped the main-thread queue before the pack arrived.
    work::MainThreadQueue::getInstance()->Stop();
    // Unpacking is handed over through the main-thread queue. With the queue stopped the hand-over
    // is refused, and the script has to learn it as zipCompressError or it would wait without end.
    EXPECT_TRUE(waitFor("zipCompressError")) << m_host->eval("joined()");
    EXPECT_FALSE(fileExists(localRes() + "a.txt"));
}

TEST_F(ZipPackTest, ZipUncompressHandlesAwkwardArchives) {
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state);"
                      "u:setZipProgressFun(zip)"));
    vorn_test::TempDir packs;
    // The file entry creates the folder a, so the later folder entry finds it in place and must
    // not count as an error.
    std::string fileFirst = packs.write("first.zip", makeZip({{"a/b.txt", "before its folder"}, {"a/", ""}}));
    std::string slip = packs.write("slip.zip", makeZip({{"ok.txt", "ok"}, {"../x.txt", "escape"}}));
    std::string link = packs.write("link.zip", makeZip({{"l", "/etc/passwd", true}}));
    std::string whole = makeZip(numberedEntries(5));
    // The directory of a zip archive stands at its end, so the first half cannot be opened as an
    // archive. That gives zipCompressError, as does a missing file, whereas a bad entry in a
    // readable archive gives zipError.
    std::string truncated = packs.write("cut.zip", whole.substr(0, whole.size() / 2));
    struct Case {
        std::string path, last;
    } cases[] = {
        {fileFirst, "success"},
        {slip, "zipError"},
        {link, "zipError"},
        {truncated, "zipCompressError"},
        {packs.path() + "/none.zip", "zipCompressError"},
    };
    for (const Case& c : cases) {
        // slip and link expect the same state, as do the last two cases, so the list is emptied
        // before each run.
        ASSERT_EQ("", run("events = {}; u:zipUncompress('" + c.path + "')"));
        EXPECT_TRUE(waitFor(c.last)) << c.path << ": " << m_host->eval("joined()");
    }
    EXPECT_EQ("before its folder", vorn_test::readFile(localRes() + "a/b.txt"));
    // The name ../x.txt starts from localRes(), so it would land one level up, directly in
    // writable.
    EXPECT_FALSE(fileExists(writable() + "x.txt"));
    EXPECT_FALSE(fileExists(localRes() + "l"));
}

TEST_F(ZipPackTest, ZipUncompressLogsTheLineOfAFailedEntry) {
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state);"
                      "u:setZipProgressFun(zip)"));
    vorn_test::TempDir packs;
    std::string body;
    // i * 7919 % 10007 gives numbers without a simple pattern, so the entry stays large when
    // deflated. The archive must exceed 2000 bytes for the overwritten range, from 500 to the
    // middle, to hold at least 500 bytes and miss both the local header and the directory.
    for (int i = 0; i < 4000; ++i) body += std::to_string(i * 7919 % 10007) + (i % 13 ? "," : "\n");
    std::string data = makeZip({{"big.txt", body}});
    // The compressed bytes of the one entry (behind its local header, before
    // the directory at the end), overwritten in the middle: inflating fails.
    ASSERT_GT(data.size(), 2000u);
    for (size_t i = 500; i < data.size() / 2; ++i) data[i] = '\xff';
    std::string broken = packs.write("broken.zip", data);
    // The unpacking runs in the frames that waitFor steps, so the capture must span the wait and
    // not just the call.
    engine::LogCapture::start();
    ASSERT_EQ("", run("events = {}; u:zipUncompress('" + broken + "')"));
    EXPECT_TRUE(waitFor("zipError")) << m_host->eval("joined()");
    // Inflating fails (-3) or the stream ends early and the size gives it away (-105).
    EXPECT_TRUE(engine::LogCapture::contains("can not read zip file big.txt, error code is -3") ||
                engine::LogCapture::contains("can not read zip file big.txt, error code is -105"));
    EXPECT_TRUE(engine::LogCapture::contains("zip error  >>>>>>>>>>>>>>>>>>>>>>   "));
    engine::LogCapture::stop();
    EXPECT_FALSE(fileExists(localRes() + "big.txt"));
    EXPECT_FALSE(fileExists(localRes() + "big.txt.tmp"));
}

TEST_F(ZipPackTest, TwoUnpackingsMayRunAtTheSameTime) {
    vorn_test::TempDir packs;
    // Both archives hold more than a hundred entries, so neither is done after one frame and the
    // two really overlap.
    std::vector<ZipEntry> first = numberedEntries(150);
    std::vector<ZipEntry> second = {{"e/", ""}};
    for (int i = 0; i < 150; ++i) second.push_back({"e/g" + std::to_string(i) + ".txt", entryText(i), false});
    std::string a = packs.write("a.zip", makeZip(first));
    std::string b = packs.write("b.zip", makeZip(second));
    ASSERT_EQ("", run("u = NewResUpdater:getInstance(); u:initPath(); u:setDownCompleteFun(state)"));
    ASSERT_EQ("", run("u:zipUncompress('" + a + "'); u:zipUncompress('" + b + "')"));
    EXPECT_EQ(2u, NewResUpdater::getInstance()->runningUnpackings());
    // The two events are alike, so the comparison holds whichever finishes first; the numbers are
    // 0 because nothing was downloaded.
    ASSERT_TRUE(stepUntil([&] { return m_host->eval("joined()") == "success 0 0|success 0 0"; }))
        << m_host->eval("joined()");
    EXPECT_EQ(entryText(149), vorn_test::readFile(localRes() + "d/f149.txt"));
    EXPECT_EQ(entryText(149), vorn_test::readFile(localRes() + "e/g149.txt"));
}

TEST_F(ZipPackTest, VornUpdaterNew2UnpacksWhereTheQueuePutThePack) {
    std::string data = zipPack({{"res/", ""}, {"res/q.txt", "via the queue"}});
    std::string url = serve("served-name.zip", data);
    ASSERT_EQ("", run("u = VornUpdaterNew2:getInstance(); u:initPath(); u:setDownCompleteFun(state); u:start()"));
    // The pack name differs from the URL's file name.
    ASSERT_EQ("", run("u:startDownZip('other-name.zip', '" + url + "', '')"));
    // Success shows that the file was found although the pack name and the URL disagree, and that
    // an empty digest is accepted without a check.
    ASSERT_TRUE(waitFor("success")) << m_host->eval("joined()");
    EXPECT_EQ("via the queue", vorn_test::readFile(versionFolder() + "res/q.txt"));
    EXPECT_EQ("startDown", states(events()).front());

    // The missing file ends in error here, where VornResUpdater reports netError.
    struct Case {
        std::string url, digest, state;
    } cases[] = {
        {url, "0123456789abcdef0123456789abcdef", "zipMd5Error"},  // a digest is checked when given
        {url, upgrade_test::packDigest(data), "success"},
        {s_nginx->url("/" + m_name + "/missing.zip"), "", "error"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ("", run("events = {}; u:startDownZip('p', '" + c.url + "', '" + c.digest + "')"));
        // The last reported state is kept (a repeated "startDown" would not
        // be reported again); the other variants empty it.
        EXPECT_NE("", VornUpdaterNew2::getInstance()->getLastReported());
        EXPECT_TRUE(waitFor(c.state)) << c.url << ": " << m_host->eval("joined()");
    }
    ASSERT_EQ("", run("r = VornResUpdater:getInstance(); r:initPath(); r:setDownCompleteFun(state);"
                      "r:startDownZip('p', 'http://127.0.0.1:1/p.zip', '')"));
    // Read straight after the call, before a frame could report a state and fill it again.
    EXPECT_EQ("", VornResUpdater::getInstance()->getLastReported());
}

}  // namespace
