// AutoUpgradeHelper against a real nginx: the version check, the upgrade of
// new and changed files, failures, and the saved list on disk.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

#include "core/update/AutoUpgradeHelper.h"
#include "core/update/DownloadRecords.h"
#include "engine/base/CCLog.h"
#include "tests/core/upgrade/UpgradeTestSupport.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

using upgrade_test::md5Hex;
using upgrade_test::stepUntil;
using vorn_test::ScriptHost;

namespace {

// Creates the helper as soon as the host runs its main script, so the lists it reads must be on
// disk before the host starts. The tests then compare the recorded callbacks as text, in the forms
// "check code local remote pending", "download code total done url" and "result failed total
// done".
const std::string kScript = std::string(upgrade_test::kEventRecorder) + "helper = AutoUpgradeHelper:getInstance()\n";

struct Entry {
    std::string path, md5;
};

// Nothing is escaped, so paths must not contain quotes or ampersands. The tests pass different
// root names, and the helper accepts them all as long as the version is a number.
std::string listXml(const char* root, const std::string& attributes, const std::vector<Entry>& entries) {
    std::string xml = std::string("<") + root + " " + attributes + ">\n";
    for (const Entry& e : entries) xml += "  <file path=\"" + e.path + "\" md5=\"" + e.md5 + "\"/>\n";
    return xml + "</" + root + ">\n";
}

// The saved list's files (path -> md5) and its version.
struct SavedList {
    bool parsed = false;
    int version = -1;
    std::map<std::string, std::string> files;
    std::vector<std::string> elementNames;
};

SavedList readSavedList(const std::string& path) {
    SavedList list;
    tinyxml2::XMLDocument doc;
    std::string text = vorn_test::readFile(path);
    // Text that does not parse or has no root element leaves parsed false, so tests check that
    // flag before they rely on the other fields.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.FirstChildElement()) return list;
    list.parsed = true;
    list.version = doc.FirstChildElement()->IntAttribute("version", -1);
    for (auto* e = doc.FirstChildElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        list.files[e->Attribute("path") ? e->Attribute("path") : ""] = e->Attribute("md5") ? e->Attribute("md5") : "";
        // Names are kept in document order and apart from the map, because the tests also check
        // which entries were kept and which were appended.
        list.elementNames.push_back(e->Name());
    }
    return list;
}

class AutoUpgradeTest : public upgrade_test::NginxTest<upgrade_test::PlainNginx<64 * 1024>> {
protected:
    void SetUp() override {
        NginxTest::SetUp();
        // A folder named after the test keeps its files apart from those of other tests on the
        // shared server.
        m_base = "/" + m_name;
    }
    void TearDown() override { m_host.reset(); }

    // Starts the host with an optional packaged list and saved list.
    void start(const std::string& packaged, const std::string& saved = "") {
        std::vector<ScriptHost::File> files = {{"scripts/main.lua", kScript}};
        if (!packaged.empty()) files.push_back({"local_upgrade_list.xml", packaged});
        // The host is built without being started, because its folder must exist before the saved
        // list can be written into it, and the script that creates the helper runs at the start.
        m_host.reset(new ScriptHost(files, false));
        if (!saved.empty()) m_host->dir().write("writable/upgrade/localUpgrade", saved);
        m_host->start();
        ASSERT_EQ("", m_host->run("assert(helper)"));
    }

    // Serves a file under this test's base and returns its md5.
    std::string serve(const std::string& path, const std::string& data) {
        // The URL base begins with a slash and the file path must not, hence the cut: "/name"
        // becomes "name/a.txt".
        s_nginx->writeFile(m_base.substr(1) + "/" + path, data);
        return md5Hex(data);
    }
    std::string baseUrl() const { return s_nginx->url(m_base); }
    std::string serveVersionFile(const std::string& xml) {
        // Each call overwrites the same version file, so a check made later sees the newest
        // content.
        s_nginx->writeFile(m_base.substr(1) + "/version.xml", xml);
        return s_nginx->url(m_base + "/version.xml");
    }

    int eventCount() { return std::stoi(m_host->eval("#events")); }
    bool waitEvents(int n) {
        // Counts all events since the test began, not just new ones, so a later wait must add the
        // earlier ones.
        return stepUntil([&] { return eventCount() >= n; });
    }
    std::string events() { return m_host->eval("joined()"); }
    void check(const std::string& url) {
        // The handler puts "check" in front itself, whereas the upgrade handler records its
        // arguments as they come, since they already begin with download or result.
        ASSERT_EQ("true", m_host->eval("helper:checkUpgrade('" + url + "', function(...) rec('check', ...) end)"));
    }
    void startUpgrade() {
        ASSERT_EQ("", m_host->run("helper:startUpgrade(function(...) rec(...) end)"));
    }
    std::string upgradeDir() const { return m_host->dir().path() + "/writable/upgrade/"; }
    AutoUpgradeHelper* helper() const { return AutoUpgradeHelper::getInstance(); }

    std::string m_base;
    std::unique_ptr<ScriptHost> m_host;
};

TEST_F(AutoUpgradeTest, EveryFileMatchingReportsNoUpgradeAndStoresTheRemoteVersion) {
    std::string a = serve("a.txt", "alpha");
    start(listXml("list", "version=\"3\"", {{"a.txt", a}}));
    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"5\"", {{"a.txt", a}})));
    ASSERT_TRUE(waitEvents(1));
    // Code 0, local version 3, remote version 5 and nothing to fetch. As no file is missing, the
    // remote version can be stored at once.
    EXPECT_EQ("check 0 3 5 false", events());
    SavedList saved = readSavedList(upgradeDir() + "localUpgrade");
    ASSERT_TRUE(saved.parsed);
    EXPECT_EQ(5, saved.version);
    // startUpgrade with nothing pending stores no handler and sends nothing.
    startUpgrade();
    upgrade_test::stepFrames(5);
    EXPECT_EQ(1, eventCount());
}

TEST_F(AutoUpgradeTest, NewAndChangedFilesDownloadInPathOrderAndAreRecorded) {
    std::string oldB = md5Hex("old b");
    std::string a = serve("a.txt", "alpha");
    std::string b = serve("b.txt", "new b");
    std::string c = serve("c/d.txt", "new c/d");
    std::string deep = serve("e/f/g.txt", "two levels below a missing folder");
    start(listXml("list", "version=\"1\"", {{"a.txt", a}, {"b.txt", oldB}}));
    // The version file lists the paths in reverse, so the download order b, c/d, e/f/g shows that
    // the helper sorts them. The file a.txt already has the right md5 and is left out, which makes
    // the total 3.
    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"2\"",
                                   {{"e/f/g.txt", deep}, {"c/d.txt", c}, {"b.txt", b}, {"a.txt", a}})));
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ("check 0 1 2 true", events());
    EXPECT_EQ(3, helper()->total());

    startUpgrade();
    // Five events: the check, three downloads and the result. The count of finished files rises
    // from 1 to 3 with the downloads.
    ASSERT_TRUE(waitEvents(5)) << events();
    std::string u = baseUrl();
    EXPECT_EQ("check 0 1 2 true|download 0 3 1 " + u + "/b.txt|download 0 3 2 " + u + "/c/d.txt|download 0 3 3 " + u +
                  "/e/f/g.txt|result 0 3 3",
              events());
    EXPECT_EQ("new b", vorn_test::readFile(upgradeDir() + "b.txt"));
    EXPECT_EQ("new c/d", vorn_test::readFile(upgradeDir() + "c/d.txt"));
    EXPECT_EQ("two levels below a missing folder", vorn_test::readFile(upgradeDir() + "e/f/g.txt"));

    SavedList saved = readSavedList(upgradeDir() + "localUpgrade");
    ASSERT_TRUE(saved.parsed);
    EXPECT_EQ(2, saved.version);
    EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", a}, {"b.txt", b}, {"c/d.txt", c}, {"e/f/g.txt", deep}}),
              saved.files);
    // The changed file keeps its element; new ones are appended as "upgrade".
    EXPECT_EQ((std::vector<std::string>{"file", "file", "upgrade", "upgrade"}), saved.elementNames);
    std::string text = vorn_test::readFile(upgradeDir() + "localUpgrade");
    EXPECT_NE(std::string::npos, text.find("<upgrade path=\"c/d.txt\" md5=\"" + c + "\"/>")) << text;

    // A second check in the same run compares against what arrived.
    check(s_nginx->url(m_base + "/version.xml"));
    ASSERT_TRUE(waitEvents(6));
    // The helper's own list moved on with the upgrade, so the local version is now 2 and nothing
    // is pending, without a restart.
    EXPECT_EQ("check 0 2 2 false", m_host->eval("events[6]"));
}

TEST_F(AutoUpgradeTest, OneFailedFileAmongThreeKeepsTheOldVersion) {
    std::string a = serve("a.txt", "alpha");
    std::string c = serve("c.txt", "gamma");
    start(listXml("list", "version=\"7\"", {}));
    // b.txt is listed but never served, so the server answers 404 for it and the other two files
    // still arrive.
    check(serveVersionFile(
        listXml("ver", "url=\"" + baseUrl() + "\" version=\"8\"", {{"a.txt", a}, {"b.txt", md5Hex("x")}, {"c.txt", c}})));
    ASSERT_TRUE(waitEvents(1));
    startUpgrade();
    ASSERT_TRUE(waitEvents(5)) << events();
    std::string u = baseUrl();
    // The failed download repeats the finished count of 1, and c.txt then raises it to 2. The
    // result starts with 1 because a file failed, and ends with 2 of 3 done.
    EXPECT_EQ("check 0 7 8 true|download 0 3 1 " + u + "/a.txt|download 404 3 1 " + u + "/b.txt|download 0 3 2 " + u +
                  "/c.txt|result 1 3 2",
              events());
    SavedList saved = readSavedList(upgradeDir() + "localUpgrade");
    // The version stays at 7 so that a later check still sees an upgrade to do, while the two
    // files that arrived are recorded and need not be fetched again.
    EXPECT_EQ(7, saved.version);
    EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", a}, {"c.txt", c}}), saved.files);
    EXPECT_EQ(1u, helper()->failedFiles().size());
}

TEST_F(AutoUpgradeTest, AFileWhoseMd5DiffersFailsAndLeavesTheOldFile) {
    serve("a.txt", "what the server really has");
    std::string claimed = md5Hex("what the version file promises");
    start(listXml("list", "version=\"1\"", {{"a.txt", md5Hex("old")}}));
    // Puts the old file in place, so the test can see that data with the wrong md5 does not
    // replace it.
    m_host->dir().write("writable/upgrade/a.txt", "old");
    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"2\"", {{"a.txt", claimed}})));
    ASSERT_TRUE(waitEvents(1));
    startUpgrade();
    ASSERT_TRUE(waitEvents(3)) << events();
    // Lua counts from 1, so events[1] is the check and events[2] the download. The finished count
    // stays at 0.
    EXPECT_EQ("download " + std::to_string(kDownloadDigestMismatch) + " 1 0 " + baseUrl() + "/a.txt",
              m_host->eval("events[2]"));
    EXPECT_EQ("result 1 1 0", m_host->eval("events[3]"));
    EXPECT_EQ("old", vorn_test::readFile(upgradeDir() + "a.txt"));
    // Nothing was recorded (no list had been saved yet, and none is now).
    EXPECT_FALSE(upgrade_test::fileExists(upgradeDir() + "localUpgrade"));
    // The helper still holds the old md5 in memory too, so the file keeps differing from the
    // version file.
    EXPECT_EQ(md5Hex("old"), helper()->localFiles().at("a.txt").md5);
}

TEST_F(AutoUpgradeTest, ARootWithoutUrlKeepsThePreviousBase) {
    start(listXml("list", "version=\"1\"", {}));
    check(serveVersionFile(listXml("ver", "version=\"2\"", {{"a.txt", "m1"}})));
    ASSERT_TRUE(waitEvents(1));
    ASSERT_EQ(1u, helper()->pendingFiles().size());
    // No base has been given yet, so the URL is the empty base, a slash and the path.
    EXPECT_EQ("/a.txt", helper()->pendingFiles().begin()->second.url);

    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"2\"", {{"a.txt", "m1"}})));
    ASSERT_TRUE(waitEvents(2));
    check(serveVersionFile(listXml("ver", "version=\"2\"", {{"b.txt", "m2"}})));
    ASSERT_TRUE(waitEvents(3));
    // The pending list is built anew by each check: a.txt from the check before is gone and only
    // b.txt is left, with the base that the earlier root supplied.
    ASSERT_EQ(1u, helper()->pendingFiles().size());
    EXPECT_EQ(baseUrl() + "/b.txt", helper()->pendingFiles().begin()->second.url);
}

TEST_F(AutoUpgradeTest, UnsafeAndEmptyPathsAreSkipped) {
    engine::LogCapture::start();
    start(listXml("list", "version=\"1\"", {}));
    // Of five entries one survives. The first three climb out or start at the root, the fourth has
    // no path, and "..x" in the last is an ordinary name that merely begins with two dots.
    check(serveVersionFile(
        "<ver url=\"" + baseUrl() + "\" version=\"2\">"
        "<f path=\"../evil.txt\" md5=\"1\"/><f path=\"/abs.txt\" md5=\"2\"/><f path=\"a/../../x\" md5=\"3\"/>"
        "<f md5=\"4\"/><f path=\"ok/..x\" md5=\"5\"/></ver>"));
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ("check 0 1 2 true", events());
    ASSERT_EQ(1u, helper()->pendingFiles().size());
    EXPECT_EQ("ok/..x", helper()->pendingFiles().begin()->first);
    EXPECT_EQ(1, helper()->total());
    EXPECT_TRUE(engine::LogCapture::contains("version file entry skipped: path \"../evil.txt\""));
    engine::LogCapture::stop();
}

TEST_F(AutoUpgradeTest, VersionFileFailuresAreReportedAndChangeNothing) {
    start(listXml("list", "version=\"4\"", {}));
    // Kept as text, so the comparisons below catch any rewrite of the saved list, even one with
    // the same meaning.
    std::string before = vorn_test::readFile(upgradeDir() + "localUpgrade");
    // A download that fails: its code.
    check(s_nginx->url("/status/404"));
    ASSERT_TRUE(waitEvents(1));
    // A failed check reports the download's code with both versions as 0, not the local version 4.
    EXPECT_EQ("check 404 0 0 false", events());
    // An error page served with 200: not a version file.
    check(serveVersionFile("<html>portal login</html"));
    ASSERT_TRUE(waitEvents(2));
    EXPECT_EQ("check -1 0 0 false", m_host->eval("events[2]"));
    EXPECT_EQ(4, helper()->localVersion());
    EXPECT_EQ(before, vorn_test::readFile(upgradeDir() + "localUpgrade"));
    // Well-formed pages that are not version files (as captive portals send),
    // and roots whose version is missing or not a number: failed checks too.
    const char* pages[] = {
        "<html><body><p>Sign in to the hotspot</p></body></html>",
        "<ver url=\"http://127.0.0.1:1/x\"><file path=\"a.txt\" md5=\"m\"/></ver>",
        "<ver version=\"five\"/>",
        "<ver version=\"\"/>",
    };
    // Two events are already recorded, so the first page of the loop waits for the third.
    int n = 2;
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        check(serveVersionFile(page));
        ASSERT_TRUE(waitEvents(++n));
        EXPECT_EQ("check -1 0 0 false", m_host->eval("events[#events]"));
        EXPECT_EQ(4, helper()->localVersion());
        EXPECT_EQ(before, vorn_test::readFile(upgradeDir() + "localUpgrade"));
    }
    // One of the refused pages carried a url, so this also shows that the version is checked
    // before the base is taken over.
    EXPECT_EQ("", helper()->baseUrl());
    // Refused checks start nothing.
    EXPECT_EQ("false", m_host->eval("helper:checkUpgrade('', function() end)"));
}

TEST_F(AutoUpgradeTest, SavedListMergesOverThePackagedList) {
    // The saved entry wins for a.txt, n.txt is added and the entry with an empty path is dropped.
    // With b.txt from the packaged list that makes three files, and the version becomes the saved
    // 9.
    std::string saved = listXml("saved", "version=\"9\"", {{"a.txt", "a2"}, {"n.txt", "n1"}, {"", "ignored"}});
    start(listXml("list", "version=\"3\"", {{"a.txt", "a1"}, {"b.txt", "b1"}}), saved);
    EXPECT_EQ(9, helper()->localVersion());
    const AutoUpgradeHelper::FileMap& local = helper()->localFiles();
    ASSERT_EQ(3u, local.size());
    EXPECT_EQ("a2", local.at("a.txt").md5);
    EXPECT_EQ("b1", local.at("b.txt").md5);
    EXPECT_EQ("n1", local.at("n.txt").md5);
    // The packaged document with the merged entries was written back.
    SavedList written = readSavedList(upgradeDir() + "localUpgrade");
    EXPECT_EQ(9, written.version);
    // The packaged entries keep their element name, and n.txt, known from the saved list alone, is
    // appended as an upgrade.
    EXPECT_EQ((std::vector<std::string>{"file", "file", "upgrade"}), written.elementNames);
    EXPECT_EQ("a2", written.files["a.txt"]);
}

TEST_F(AutoUpgradeTest, ATornSavedListIsIgnored) {
    // The capture must begin before the host starts, because the saved list is read and the
    // message logged during the start.
    engine::LogCapture::start();
    start(listXml("list", "version=\"3\"", {{"a.txt", "a1"}}), "<saved version=\"9\"><file path=\"a.t");
    EXPECT_TRUE(engine::LogCapture::contains("does not parse; ignored"));
    engine::LogCapture::stop();
    EXPECT_EQ(3, helper()->localVersion());
    EXPECT_EQ("a1", helper()->localFiles().at("a.txt").md5);
}

// With neither a packaged nor a saved list there is no document to extend, so the helper has to
// make one before it can record a.txt and version 2.
TEST_F(AutoUpgradeTest, WithoutAnyListArrivedFilesAreStillRecorded) {
    std::string a = serve("a.txt", "alpha");
    start("");
    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"2\"", {{"a.txt", a}})));
    ASSERT_TRUE(waitEvents(1));
    startUpgrade();
    ASSERT_TRUE(waitEvents(3)) << events();
    SavedList saved = readSavedList(upgradeDir() + "localUpgrade");
    EXPECT_EQ(2, saved.version);
    EXPECT_EQ(a, saved.files["a.txt"]);
}

TEST_F(AutoUpgradeTest, FinishUpgradeDropsTheListAndTheNextCheckReloadsIt) {
    std::string a = serve("a.txt", "alpha");
    start(listXml("list", "version=\"1\"", {}));
    ASSERT_EQ("", m_host->run("helper:finishUpgrade()"));
    EXPECT_FALSE(helper()->hasListDocument());
    check(serveVersionFile(listXml("ver", "url=\"" + baseUrl() + "\" version=\"2\"", {{"a.txt", a}})));
    // Checked before any event arrives: the list is loaded again within the call to checkUpgrade,
    // not when the version file comes in.
    EXPECT_TRUE(helper()->hasListDocument());
    ASSERT_TRUE(waitEvents(1));
    startUpgrade();
    ASSERT_TRUE(waitEvents(3)) << events();
    EXPECT_EQ("result 0 1 1", m_host->eval("events[3]"));
    EXPECT_EQ(2, readSavedList(upgradeDir() + "localUpgrade").version);
}

TEST(AutoUpgradePaths, SafeRelativePaths) {
    struct Case {
        const char* path;
        // A path is refused when it is empty, starts with a slash or has ".." as a whole part
        // between slashes. Thus "a/..b/c" passes, while "a/../b" is refused although it would end
        // up inside the folder.
        bool safe;
    } cases[] = {{"a.txt", true},    {"a/b/c.png", true}, {"..a", true},    {"a/..b/c", true}, {"a\\..\\b", true},
                 {"", false},        {"/a", false},       {"..", false},    {"../a", false},   {"a/..", false},
                 {"a/../b", false}};
    for (const Case& c : cases) EXPECT_EQ(c.safe, AutoUpgradeHelper::isSafeRelativePath(c.path)) << c.path;
}

}  // namespace
