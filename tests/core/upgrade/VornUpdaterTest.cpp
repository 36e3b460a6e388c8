// VornUpdater: version rules, the plan, and pack chains downloaded from a
// real nginx (packs built in the test, salted-length digests).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/update/VornUpdater.h"
#include "core/work/MainThreadQueue.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/core/download/DownloadTestUtil.h"
#include "tests/core/upgrade/UpgradeTestSupport.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

using upgrade_test::makeZip;
using upgrade_test::stepUntil;
using upgrade_test::ZipEntry;
using vorn_test::ScriptHost;

namespace {

// kEventRecorder is a constant pointer to a literal, so it is set before this string is built at
// start-up, whatever the order of the translation units. The chain handler drops the two states
// that depend on timing, which lets tests compare the recorded events as exact text.
const std::string kUpdaterScript = std::string(upgrade_test::kEventRecorder) +
    "up = VornUpdater:getInstance()\n"
    "function plan(...) rec('plan', ...) end\n"
    // Progress and success may be overtaken within a frame by the next state.
    "function chain(state, ...) if state ~= 'progress' and state ~= 'success' then rec(state, ...) end end\n";

// The fields are text, so a case can put an invalid size in the list. An empty next, size, isForce
// or md5 leaves its attribute out, whereas from and file are written even when empty.
struct Pack {
    std::string from, file, next, size, isForce, md5;
};

std::string serverList(const std::string& url, const std::string& backups, const std::string& version,
                       const std::vector<Pack>& packs) {
    std::string xml = "<list url=\"" + url + "\"" + (backups.empty() ? "" : " bak_url=\"" + backups + "\"") +
                      " version=\"" + version + "\">\n";
    for (const Pack& p : packs) {
        xml += "  <pack version=\"" + p.from + "\" file=\"" + p.file + "\"";
        if (!p.next.empty()) xml += " next=\"" + p.next + "\"";
        if (!p.size.empty()) xml += " size=\"" + p.size + "\"";
        if (!p.isForce.empty()) xml += " isForce=\"" + p.isForce + "\"";
        if (!p.md5.empty()) xml += " md5=\"" + p.md5 + "\"";
        xml += "/>\n";
    }
    return xml + "</list>\n";
}

std::string pack(const std::vector<ZipEntry>& entries) { return upgrade_test::makePack(entries); }

TEST(VornUpdaterRules, NeedUpdateBundle) {
    struct Case {
        const char* app;
        const char* server;
        int expected;
    } cases[] = {
        {"1.2.0.5", "1.2.0.7", 1},  // a higher last number needs a new package
        {"1.3.0.5", "1.2.9.5", 2},  // the server is older
        {"1.2.3.5", "1.2.4.4", 2},  // a higher third number does not outweigh a lower last one
        {"1.2.3.5", "1.2.4.5", 0},  // decided by the pack chain
        {"1.2.3.5", "1.2.3.5", 0},  {"2.0.0.5", "1.9.9.9", 1}, {"1.2.0.5", "2.0.0.5", 0},
        {"1.2.0.5", "1.3.0.5", 0},  {"1.2", "1.2", 0},         {"12", "1.2.0.7", 0},
        {"1.2.0.5", "", 0},         {"1.2.5.5", "1.2.4.6", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, VornUpdater::needUpdateBundle(c.app, c.server)) << c.app << " vs " << c.server;
}

TEST(VornUpdaterRules, CompareVersions) {
    EXPECT_EQ(0, VornUpdater::compareVersions("1.2", "1.2.0.0"));
    EXPECT_LT(VornUpdater::compareVersions("1.2.0.9", "1.2.1"), 0);
    EXPECT_GT(VornUpdater::compareVersions("1.10.0.0", "1.9.9.9"), 0);
    EXPECT_EQ(0, VornUpdater::compareVersions("", "0.0.0.0"));
    EXPECT_EQ(0, VornUpdater::compareVersions("x.y", "0"));
    // 99999999999 does not fit in 32 bits and would wrap to 1215752191, below the right side. The
    // right side is one under the largest 32-bit int, so a value capped at that maximum still
    // compares greater.
    EXPECT_GT(VornUpdater::compareVersions("99999999999.0.0.0", "2147483646.0.0.0"), 0);
}

// Tests drive the updater through Lua in a ScriptHost of their own and read the outcome from the
// events table, the upgrade folder and the C++ getters. The usual order is servePack, setVersion,
// beginUpdate with a written list, then beginDownload and a wait that steps frames. The slow
// location passes 64 * 1024 = 65536 bytes per second.
class VornUpdaterTest : public upgrade_test::NginxTest<upgrade_test::PlainNginx<64 * 1024>> {
protected:
    void SetUp() override {
        NginxTest::SetUp();
        m_host.reset(new ScriptHost({{"scripts/main.lua", kUpdaterScript}}));
    }
    void TearDown() override { m_host.reset(); }

    // base() and servePack() must name the same place: with sub "/bak2" the first gives a URL
    // ending in the test's name plus /bak2, and the second writes below that folder. The leading
    // slash is part of the argument.
    std::string base(const std::string& sub = "") const { return s_nginx->url("/" + m_name + sub); }
    void servePack(const std::string& sub, const std::string& file, const std::string& data) {
        s_nginx->writeFile(m_name + sub + "/" + file, data);
    }
    // Writes the server list where scripts would have fetched it to.
    std::string writeList(const std::string& xml) { return m_host->dir().write("writable/server_list.xml", xml); }

    std::string setVersion(const std::string& v) { return m_host->eval("up:setVersion('" + v + "')"); }
    // Serves p1.zip and plans the one-pack chain 1.0.0.1 -> 1.0.0.2 to it.
    void planOnePack(const std::string& data, const std::string& md5) {
        servePack("", "p1.zip", data);
        setVersion("1.0.0.1");
        beginUpdate(writeList(serverList(base(), "", "1.0.0.2", {{"1.0.0.1", "p1.zip", "1.0.0.2", "", "", md5}})));
    }
    void beginUpdate(const std::string& listPath) {
        ASSERT_EQ("true", m_host->eval("up:beginUpdate('" + listPath + "', plan)"));
    }
    void beginDownload() { ASSERT_EQ("", m_host->run("up:beginDownload(chain)")); }
    int eventCount() { return std::stoi(m_host->eval("#events")); }
    std::string lastEvent() { return m_host->eval("events[#events]"); }
    // Looks at the newest event alone, by prefix, so it suits states after which nothing else is
    // reported until the script acts. A state followed by another within one frame would be
    // missed.
    bool waitFor(const std::string& state) {
        return stepUntil([&] { return lastEvent().compare(0, state.size(), state) == 0; });
    }
    std::string events() { return m_host->eval("joined()"); }
    std::string folder() const { return m_host->dir().path() + "/writable/upgrade/1.0/"; }
    std::string clientVersion() { return vorn_test::readFile(folder() + "version_client.xml"); }
    VornUpdater* up() const { return VornUpdater::getInstance(); }

    std::unique_ptr<ScriptHost> m_host;
};

TEST_F(VornUpdaterTest, SetVersionCreatesTheClientFileInThePerVersionFolder) {
    EXPECT_EQ(folder(), setVersion("1.0.0.3"));
    EXPECT_EQ(folder(), m_host->eval("up:upgradePath()"));
    std::string text = clientVersion();
    EXPECT_EQ(0u, text.find("<?xml")) << text;
    EXPECT_NE(std::string::npos, text.find("<root version=\"1.0.0.3\"/>")) << text;
    // A lower application version keeps the recorded one; a higher one wins.
    setVersion("1.0.0.1");
    EXPECT_EQ("1.0.0.3", m_host->eval("up:getOldVersion()"));
    setVersion("1.0.1.0");
    EXPECT_EQ("1.0.1.0", m_host->eval("up:getOldVersion()"));
    // The folder is first in the search paths, once.
    setVersion("1.0.1.0");
    std::vector<std::string> paths = engine::CCFileUtils::sharedFileUtils()->getSearchPaths();
    // paths[0] must not be read from an empty vector, hence the ASSERT. setVersion has run four
    // times by now, so a count of 1 shows that a repeated call does not add the folder again.
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(folder(), paths[0]);
    EXPECT_EQ(1, std::count(paths.begin(), paths.end(), folder()));
}

// A needUpdateBundle result of 1 shows up in the plan as code 1000, and 2 as 2000. The last case
// yields 0 with false: the versions permit an update by packs, but the list holds none.
TEST_F(VornUpdaterTest, PlanCodesFollowTheApplicationVersion) {
    struct Case {
        const char* app;
        const char* server;
        const char* plan;
    } cases[] = {
        {"1.2.0.5", "1.2.0.7", "plan 1000 0 0 false 0 0"},
        {"1.3.0.5", "1.2.9.5", "plan 2000 0 0 false 0 0"},
        {"1.3.1.5", "1.3.2.4", "plan 2000 0 0 false 0 0"},
        {"1.3.3.5", "1.3.4.5", "plan 0 0 0 false 0 0"},  // no pack leads there
    };
    int n = 0;
    for (const Case& c : cases) {
        // Within 1.3 the application versions rise from case to case, because a lower one would
        // lose to the version already recorded.
        setVersion(c.app);
        beginUpdate(writeList(serverList(base(), "", c.server, {})));
        ASSERT_EQ(++n, eventCount());
        EXPECT_EQ(c.plan, lastEvent()) << c.app << " vs " << c.server;
    }
}

TEST_F(VornUpdaterTest, UpToDateGivesAnEmptyPlanAndBeginDownloadDoesNothing) {
    setVersion("1.0.0.3");
    // The listed pack starts at the installed version, yet the list's own version is already
    // reached, so nothing is planned.
    beginUpdate(writeList(serverList(base(), "", "1.0.0.3", {{"1.0.0.3", "p.zip", "1.0.0.4", "", "", ""}})));
    EXPECT_EQ("plan 0 0 0 false 0 0", events());
    EXPECT_TRUE(up()->chain().empty());
    beginDownload();
    EXPECT_FALSE(up()->isReportScheduled());
    upgrade_test::stepFrames(3);
    EXPECT_EQ(1, eventCount());
    // Refusals: no path, no handler.
    EXPECT_EQ("false", m_host->eval("up:beginUpdate('', plan)"));
}

TEST_F(VornUpdaterTest, AChainOfTwoPacksIsAppliedInOrder) {
    std::string p1 = pack({{"res/", ""}, {"res/a.txt", "version 2"}});
    std::string p2 = pack({{"res/a.txt", "version 3"}, {"res/new/b.txt", "added in 3"}});
    servePack("", "p1.zip", p1);
    servePack("", "p2.zip", p2);
    setVersion("1.0.0.5");
    beginUpdate(writeList(serverList(base(), "", "1.0.2.5",
                                     {{"1.0.1.5", "p2.zip", "1.0.2.5", std::to_string(p2.size()), "1", upgrade_test::packDigest(p2)},
                                      {"1.0.0.5", "p1.zip", "1.0.1.5", std::to_string(p1.size()), "", upgrade_test::packDigest(p1)},
                                      {"1.0.0.5", "other.zip", "1.0.9.5", "5", "", ""}})));
    // The force flag at the end is 1 although just the second pack carries isForce, so one forced
    // pack marks the whole plan.
    EXPECT_EQ("plan 0 0 0 true " + std::to_string(p1.size() + p2.size()) + " 1", events());
    EXPECT_EQ("2", m_host->eval("up:getFileTotoalNum()"));

    beginDownload();
    ASSERT_TRUE(waitFor("allSuccess")) << events();
    // The second pack's "startDown" may be overtaken within a frame.
    std::string chain = events().substr(events().find('|') + 1);
    EXPECT_EQ(0u, chain.find("startDown 0 2 1 p1.zip|")) << chain;
    // 18 is the length of the searched text with its bar and final space, so the match must sit at
    // the very end. The space is there because the last argument is empty.
    EXPECT_EQ(chain.size() - 18, chain.rfind("|allSuccess 0 2 2 ")) << chain;
    EXPECT_EQ("version 3", vorn_test::readFile(folder() + "res/a.txt"));
    EXPECT_EQ("added in 3", vorn_test::readFile(folder() + "res/new/b.txt"));
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.2.5\"")) << clientVersion();
    EXPECT_EQ("1.0.2.5", m_host->eval("up:getOldVersion()"));
    EXPECT_FALSE(up()->isReportScheduled());
}

TEST_F(VornUpdaterTest, ABrokenChainRecordsTheVersionReached) {
    std::string p1 = pack({{"a.txt", "2"}});
    std::string p2 = pack({{"a.txt", "3"}});
    servePack("", "p1.zip", p1);
    servePack("", "p2.zip", p2);
    setVersion("1.0.0.5");
    beginUpdate(writeList(serverList(base(), "", "1.0.3.5",
                                     {{"1.0.0.5", "p1.zip", "1.0.1.5", "", "", upgrade_test::packDigest(p1)},
                                      {"1.0.1.5", "p2.zip", "1.0.2.5", "", "", upgrade_test::packDigest(p2)}})));
    EXPECT_EQ("plan 0 0 0 true 0 0", events());
    beginDownload();
    ASSERT_TRUE(waitFor("allSuccess")) << events();
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.2.5\"")) << clientVersion();
    EXPECT_EQ("1.0.2.5", m_host->eval("up:getOldVersion()"));
}

TEST_F(VornUpdaterTest, NextAttributesThatLoopEndTheChain) {
    setVersion("1.0.0.1");
    std::string list = writeList(serverList(base(), "", "1.0.0.9",
                                            {{"1.0.0.1", "a.zip", "1.0.0.2", "", "", ""},
                                             {"1.0.0.2", "b.zip", "1.0.0.1", "", "", ""},
                                             {"1.0.0.5", "", "1.0.0.9", "", "", ""}}));
    EXPECT_TRUE(up()->parseServerXML(list));
    EXPECT_EQ(2u, up()->chain().size());
    // Defaults of absent attributes.
    const VornFileInfo& a = up()->chain().at("1.0.0.1");
    EXPECT_EQ("0", a.size);
    EXPECT_EQ("0", a.isForce);
    EXPECT_EQ("0", a.md5);
    // Missing or unusable roots.
    EXPECT_FALSE(up()->parseServerXML(writeList("<list version=\"2\"/>")));
    EXPECT_FALSE(up()->parseServerXML(writeList("<list url=\"file:///etc\" version=\"2\"/>")));
    EXPECT_FALSE(up()->parseServerXML(writeList("<list url=\"http://x\"/>")));
    EXPECT_FALSE(up()->parseServerXML(writeList("not xml")));
}

TEST_F(VornUpdaterTest, PackSizesThatAreNotSizesOrOverflowMakeTheListMalformed) {
    setVersion("1.0.0.5");
    // A size must be plain decimal digits: a lenient parser would read 12ab as 12 and skip the
    // blank before 7. The sum has to fit a signed 64-bit number as well: 9223372036854775000 + 807
    // is 9223372036854775807, the largest that does.
    struct Case {
        std::string first, second;
        bool ok;
    } cases[] = {
        {"29223372036854775807", "1", false},  // beyond 2^63
        {"9223372036854775000", "9223372036854775000", false},  // the sum overflows
        {"-5", "1", false},
        {"12ab", "1", false},
        {" 7", "1", false},
        {"0x10", "1", false},
        {"9223372036854775000", "807", true},  // exactly 2^63 - 1
        {"1500", "2500", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " + " + c.second);
        std::string list = writeList(serverList(base(), "", "1.0.2.5",
                                                {{"1.0.0.5", "a.zip", "1.0.1.5", c.first, "", ""},
                                                 {"1.0.1.5", "b.zip", "1.0.2.5", c.second, "", ""}}));
        engine::LogCapture::start();
        beginUpdate(list);
        engine::LogCapture::stop();
        ASSERT_EQ(++n, eventCount());
        if (c.ok) {
            EXPECT_EQ(2u, up()->chain().size());
            EXPECT_NE(std::string::npos, lastEvent().find("plan 0 0 0 true ")) << lastEvent();
        } else {
            // A malformed list gives the same event as an up-to-date one, so the log line is what
            // tells them apart.
            EXPECT_EQ("plan 0 0 0 false 0 0", lastEvent());
            EXPECT_TRUE(up()->chain().empty());
            EXPECT_TRUE(engine::LogCapture::contains("the list is malformed"));
        }
    }
    EXPECT_EQ("plan 0 0 0 true 4000 0", lastEvent());
}

TEST_F(VornUpdaterTest, EverySecondRetryMovesToTheNextServer) {
    std::string p1 = pack({{"a.txt", "from the second backup"}});
    servePack("/bak2", "p1.zip", p1);
    setVersion("1.0.0.1");
    // Nothing is served under /main or /bak1, so requests there fail and the pack is found at the
    // second backup alone.
    beginUpdate(writeList(serverList(base("/main"), base("/bak1") + "*" + base("/bak2"), "1.0.0.2",
                                     {{"1.0.0.1", "p1.zip", "1.0.0.2", "", "", upgrade_test::packDigest(p1)}})));
    beginDownload();
    // After two failures the third attempt uses the first backup, and so on.
    const char* expectedBases[] = {"/main", "/main", "/bak1", "/bak1", "/bak2"};
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(base(expectedBases[attempt]) + "/p1.zip", up()->currentUrl()) << attempt;
        // The fifth attempt is expected to succeed, so it must not wait for a failure.
        if (attempt == 4) break;
        ASSERT_TRUE(waitFor("netError")) << events();
        EXPECT_EQ("netError 0 1 1 ", lastEvent());
        ASSERT_EQ("", m_host->run("up:againUpgradeFun()"));
        EXPECT_EQ("startDown 0 1 1 p1.zip", lastEvent());  // reported at once
    }
    ASSERT_TRUE(waitFor("allSuccess")) << events();
    EXPECT_EQ("from the second backup", vorn_test::readFile(folder() + "a.txt"));
    EXPECT_TRUE(up()->backupUrls().empty());
}

TEST_F(VornUpdaterTest, ADigestMismatchReportsThePackPath) {
    // An empty md5 leaves the attribute out and it then reads as 0, which does not match the pack.
    // The event ends with the pack's path here, whereas a pack that passes the digest but fails to
    // unpack reports an empty text there.
    planOnePack(pack({{"a.txt", "x"}}), "");
    beginDownload();
    ASSERT_TRUE(waitFor("zipMd5Error")) << events();
    EXPECT_EQ("zipMd5Error 0 1 1 " + folder() + "p1.zip", lastEvent());
    EXPECT_FALSE(upgrade_test::fileExists(folder() + "a.txt"));
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.0.1\""));
}

TEST_F(VornUpdaterTest, APackThatCannotBeUnpackedIsNeverASuccess) {
    // The second name climbs out of upgrade/1.0/, so unpacked as written it would land in
    // upgrade/escape.txt, the path checked below.
    std::string p1 = pack({{"ok.txt", "fine"}, {"../escape.txt", "outside"}});
    planOnePack(p1, upgrade_test::packDigest(p1));
    // The chain handler would swallow success, so this test records the states with a handler of
    // its own.
    ASSERT_EQ("", m_host->run("up:beginDownload(function(...) rec(...) end)"));
    ASSERT_TRUE(waitFor("zipMd5Error")) << events();
    EXPECT_EQ(std::string::npos, events().find("success")) << events();
    EXPECT_FALSE(upgrade_test::fileExists(m_host->dir().path() + "/writable/upgrade/escape.txt"));
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.0.1\""));
    upgrade_test::stepFrames(5);
    EXPECT_EQ("zipMd5Error", up()->getState());
}

TEST_F(VornUpdaterTest, AFullLengthPackThatCannotBeUnpackedIsEmptiedAndTheRetryFetchesItWhole) {
    // A stale or damaged pack of the right length passes the salted-length
    // digest but does not unpack.
    std::string good = pack({{"res/a.txt", "version 2"}});
    // Same length, different bytes: because the digest covers the length alone, the download
    // passes and the failure comes from unpacking.
    std::string damaged(good.size(), 'x');
    planOnePack(damaged, upgrade_test::packDigest(good));
    beginDownload();
    // Waits for either outcome, so an unexpected one fails at once on the comparison that follows
    // and not after the 20 second limit.
    auto settled = [&] {
        return stepUntil([&] {
            std::string last = lastEvent();
            return last.compare(0, 11, "zipMd5Error") == 0 || last.compare(0, 10, "allSuccess") == 0;
        });
    };
    ASSERT_TRUE(settled()) << events();
    EXPECT_EQ("zipMd5Error 0 1 1 ", lastEvent());
    // Emptied, so that the next attempt cannot take it for complete.
    EXPECT_EQ(0, vorn_test::fileSize(folder() + "p1.zip"));

    servePack("", "p1.zip", good);
    ASSERT_EQ("", m_host->run("up:againUpgradeFun()"));
    ASSERT_TRUE(settled()) << events();
    EXPECT_EQ("allSuccess 0 1 1 ", lastEvent()) << events();
    EXPECT_EQ("version 2", vorn_test::readFile(folder() + "res/a.txt"));
    EXPECT_EQ(good, vorn_test::readFile(folder() + "p1.zip"));
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.0.2\"")) << clientVersion();
}

TEST_F(VornUpdaterTest, ARefusedContinuationIsAnError) {
    std::string p1 = pack({{"a.txt", "2"}});
    planOnePack(p1, upgrade_test::packDigest(p1));
    beginDownload();
    // Something stopped the main-thread queue before the pack arrived.
    work::MainThreadQueue::getInstance()->Stop();
    // The state must begin with error itself; netError would not match the prefix. Without a
    // reported state the script would wait for a continuation that the stopped queue no longer
    // runs.
    EXPECT_TRUE(waitFor("error")) << events();
}

TEST_F(VornUpdaterTest, FinishUpgradeStopsTheChainAndReleasesTheHandlers) {
    // About ten seconds of transfer at the slow location's rate.
    std::string p1 = upgrade_test::makePack({{"a.txt", "2"}}, 640 * 1024);
    servePack("", "p1.zip", p1);
    setVersion("1.0.0.1");
    beginUpdate(writeList(serverList(s_nginx->url("/slow/" + m_name), "", "1.0.0.2",
                                     {{"1.0.0.1", "p1.zip", "1.0.0.2", "", "", upgrade_test::packDigest(p1)}})));
    // The chain handler drops progress events, so the wait below asks the updater for its state
    // and does not use waitFor.
    beginDownload();
    // The transfer is under way.
    ASSERT_TRUE(stepUntil([&] { return up()->getState() == "progress"; })) << up()->getState();
    ASSERT_EQ("", m_host->run("up:finishUpgrade()"));
    EXPECT_FALSE(up()->isReportScheduled());
    int before = eventCount();
    // The transfer ends (nginx logs it then): cut off, long before the pack
    // was whole.
    const std::string uri = "/slow/" + m_name + "/p1.zip";
    ASSERT_TRUE(stepUntil([&] { return upgrade_test::sentBytes(*s_nginx, uri) >= 0; }, 20000)) << s_nginx->accessLog();
    // Half the pack is about five seconds of transfer; staying below it shows that finishUpgrade
    // cut the connection and that the file did not simply end.
    EXPECT_LT(upgrade_test::sentBytes(*s_nginx, uri), static_cast<int64_t>(p1.size()) / 2);
    upgrade_test::stepFrames(30);
    EXPECT_EQ(before, eventCount());
    EXPECT_EQ("progress", up()->getState());
    // Nothing is unpacked and nothing records a version any more.
    EXPECT_FALSE(upgrade_test::fileExists(folder() + "a.txt"));
    EXPECT_NE(std::string::npos, clientVersion().find("version=\"1.0.0.1\""));
}

}  // namespace
