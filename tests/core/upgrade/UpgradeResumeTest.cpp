// Kill and resume: an update runs in a vorn-host child process with a
// script, is killed with SIGKILL at chosen moments (during a transfer,
// between files, during a save of the saved list, during unpacking), and is
// restarted on the same writable folder. After every kill the client's
// state must be the old or the new version and consistent with the files on
// disk, and the last run must complete the update.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <tinyxml2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/core/upgrade/UpgradeTestSupport.h"
#include "tests/servers/http/ChildProcess.h"
#include "tests/support/TestSupport.h"

using upgrade_test::fileExists;
using upgrade_test::md5Hex;

namespace {

const int64_t kRate = 64 * 1024;  // bytes per second of nginx's /slow/

std::string readAll(const std::string& path) { return vorn_test::readFile(path); }

// The names in a folder that do not start with a dot (none when it is
// missing). std::filesystem rather than readdir: a 32-bit readdir without
// large-file support gives up (EOVERFLOW) on the 64-bit directory offsets
// that ext4 hands to a 64-bit caller (qemu-arm runs the armhf suite as one).
std::vector<std::string> listNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name[0] != '.') names.push_back(name);
    }
    return names;
}

// One vorn-host run on a game folder whose output goes to a log file; the
// test waits for the script's "MARK ..." lines in it.
class HostRun {
public:
    HostRun(const std::string& res, const std::string& writable, const std::string& log) : m_log(log) {
        std::string host = VORN_HOST_EXE;
        std::remove(log.c_str());
        m_started = m_child.start({"sh", "-c", "exec \"$0\" \"$@\" >" + log + " 2>&1", host, "--res", res,
                                   "--writable", writable, "--seconds", "60"},
                                  false);
    }
    ~HostRun() { m_child.stop(SIGKILL, 5000); }

    bool started() const { return m_started; }
    // Waits until the log has a line starting with "[LUA-print] MARK " +
    // prefix, after the ones seen before; its text (from "MARK") or "".
    std::string waitMark(const std::string& prefix, int timeoutMs = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const std::string tag = "[LUA-print] MARK " + prefix;
        for (;;) {
            std::string line;
            while (nextLine(&line))
                if (line.compare(0, tag.size(), tag) == 0) return line.substr(12);
            if (std::chrono::steady_clock::now() > deadline || !m_child.running()) {
                while (nextLine(&line))
                    if (line.compare(0, tag.size(), tag) == 0) return line.substr(12);
                return "";
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void kill() { m_child.stop(SIGKILL, 5000); }
    // Waits for the run to end by itself.
    bool waitExit(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_child.running()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool running() { return m_child.running(); }
    std::string log() const { return readAll(m_log); }

private:
    bool nextLine(std::string* line) {
        std::ifstream in(m_log, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_offset));
        std::string text;
        if (!std::getline(in, text) || in.eof()) return false;  // only whole lines
        m_offset += text.size() + 1;
        *line = text;
        return true;
    }

    std::string m_log;
    size_t m_offset = 0;
    vorn_test::ChildProcess m_child;
    bool m_started = false;
};

class UpgradeResumeTest : public upgrade_test::NginxTest<upgrade_test::PlainNginx<kRate>> {
protected:
    // No run, killed or not, may have hit a sanitizer report.
    void TearDown() override {
        for (int i = 1; i <= m_runs; ++i) {
            std::string log = readAll(m_dir.path() + "/run" + std::to_string(i) + ".log");
            EXPECT_EQ(std::string::npos, log.find("Sanitizer")) << "run " << i << ":\n" << log;
        }
    }

    std::string res() const { return m_dir.path() + "/res"; }
    std::string writable() const { return m_dir.path() + "/writable"; }
    std::unique_ptr<HostRun> run() {
        std::unique_ptr<HostRun> r(
            new HostRun(res(), writable(), m_dir.path() + "/run" + std::to_string(++m_runs) + ".log"));
        EXPECT_TRUE(r->started());
        return r;
    }

    vorn_test::TempDir m_dir;
    int m_runs = 0;
};

// ---- loose files (AutoUpgradeHelper) ---------------------------------------

const char* const kFilesScript = R"(
local h = AutoUpgradeHelper:getInstance()
local function quit() CCTools:sharedInstance():gameExit() end
print("MARK start")
h:checkUpgrade("@URL@", function(code, before, remote, needed)
  print("MARK check " .. code .. " " .. before .. " " .. remote .. " " .. tostring(needed))
  if code ~= 0 then quit() return end
  if not needed then print("MARK complete") quit() return end
  h:startUpgrade(function(event, a, b, c, d)
    if event == "download" then
      print("MARK file " .. a .. " " .. c)
    else
      print("MARK result " .. a .. " " .. b .. " " .. c)
      if a == 0 then print("MARK complete") end
      quit()
    end
  end)
end)
)";

const int kFiles = 8;
// nginx lets the first second's worth of bytes through at once: a file
// above that takes about half a second through /slow/.
const int kFileSize = 100000;

std::string fileContent(int i) { return std::string(kFileSize + i, static_cast<char>('a' + i % 26)); }
std::string filePath(int i) { return "data/f" + std::to_string(i) + ".bin"; }

// The saved list must parse, carry the old or the new version, and never
// claim a file the upgrade folder does not hold; every file in place is
// whole. With the new version every file must be there.
void expectConsistentFiles(const std::string& upgrade, int* recorded) {
    *recorded = 0;
    std::string listPath = upgrade + "localUpgrade";
    if (fileExists(listPath)) {
        tinyxml2::XMLDocument doc;
        std::string text = readAll(listPath);
        ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.Parse(text.data(), text.size())) << "torn saved list";
        ASSERT_NE(nullptr, doc.FirstChildElement());
        int version = doc.FirstChildElement()->IntAttribute("version", -1);
        EXPECT_TRUE(version == 1 || version == 2) << version;
        std::map<std::string, std::string> listed;
        for (auto* e = doc.FirstChildElement()->FirstChildElement(); e; e = e->NextSiblingElement())
            if (e->Attribute("path") && e->Attribute("md5")) listed[e->Attribute("path")] = e->Attribute("md5");
        for (int i = 0; i < kFiles; ++i) {
            std::string md5 = md5Hex(fileContent(i));
            if (listed[filePath(i)] != md5) continue;
            ++*recorded;
            EXPECT_EQ(md5, md5Hex(readAll(upgrade + filePath(i)))) << "recorded but not in place: " << filePath(i);
        }
        if (version == 2) {
            EXPECT_EQ(kFiles, *recorded);
        }
    }
    for (int i = 0; i < kFiles; ++i) {
        if (fileExists(upgrade + filePath(i))) {
            EXPECT_EQ(fileContent(i), readAll(upgrade + filePath(i)));
        }
    }
}

TEST_F(UpgradeResumeTest, LooseFilesSurviveKillsBetweenFilesDuringTransfersAndDuringSaves) {
    // A packaged list large enough that every save of the saved list takes a
    // while, so a kill can land inside one.
    std::string packaged = "<list version=\"1\">\n";
    for (int i = 0; i < 20000; ++i)
        packaged += "  <file path=\"pkg/f" + std::to_string(i) + ".png\" md5=\"" + md5Hex(std::to_string(i)) + "\"/>\n";
    packaged += "</list>\n";
    m_dir.write("res/local_upgrade_list.xml", packaged);
    std::string version = "<ver url=\"" + s_nginx->url("/slow/" + m_name) + "\" version=\"2\">\n";
    for (int i = 0; i < kFiles; ++i) {
        s_nginx->writeFile(m_name + "/" + filePath(i), fileContent(i));
        version += "  <f path=\"" + filePath(i) + "\" md5=\"" + md5Hex(fileContent(i)) + "\"/>\n";
    }
    s_nginx->writeFile(m_name + "/version.xml", version + "</ver>\n");
    std::string script = kFilesScript;
    script.replace(script.find("@URL@"), 5, s_nginx->url("/" + m_name + "/version.xml"));
    m_dir.write("res/scripts/main.lua", script);
    std::string upgrade = writable() + "/upgrade/";
    int recorded = 0;

    {  // Between files: right after the first file was recorded.
        auto r = run();
        ASSERT_NE("", r->waitMark("check 0 1 2 true")) << r->log();
        ASSERT_NE("", r->waitMark("file 0")) << r->log();
        r->kill();
        expectConsistentFiles(upgrade, &recorded);
        EXPECT_GE(recorded, 1);
        EXPECT_LT(recorded, kFiles);
    }
    {  // During a transfer: a temporary download file has bytes.
        auto r = run();
        ASSERT_NE("", r->waitMark("check 0 1 2 true")) << r->log();
        bool partial = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!partial && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& task : listNames(writable() + "/temp")) {
                std::string folder = writable() + "/temp/" + task;
                for (const std::string& f : listNames(folder)) {
                    struct stat st;
                    if (stat((folder + "/" + f).c_str(), &st) == 0 && st.st_size > 0 && st.st_size < kFileSize)
                        partial = true;
                }
                if (partial) break;
            }
        }
        r->kill();
        EXPECT_TRUE(partial);
        int before = recorded;
        expectConsistentFiles(upgrade, &recorded);
        EXPECT_GE(recorded, before);
    }
    {  // During a save: the saved list's temporary file exists.
        bool caught = false;
        for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
            auto r = run();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (r->running() && std::chrono::steady_clock::now() < deadline) {
                if (fileExists(upgrade + "localUpgrade.tmp")) {
                    r->kill();
                    caught = fileExists(upgrade + "localUpgrade.tmp");
                    break;
                }
            }
            r->kill();
            expectConsistentFiles(upgrade, &recorded);
            if (recorded == kFiles) break;
        }
        EXPECT_TRUE(caught) << "no kill landed inside a save";
    }
    {  // The last run completes what is left.
        auto r = run();
        ASSERT_NE("", r->waitMark("complete", 60000)) << r->log();
        r->waitExit(10000);
        expectConsistentFiles(upgrade, &recorded);
        EXPECT_EQ(kFiles, recorded);
        tinyxml2::XMLDocument doc;
        std::string text = readAll(upgrade + "localUpgrade");
        ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.Parse(text.data(), text.size()));
        EXPECT_EQ(2, doc.FirstChildElement()->IntAttribute("version", -1));
    }
}

// ---- a pack chain (VornUpdater) ---------------------------------------------

const char* const kChainScript = R"(
local up = VornUpdater:getInstance()
local function quit() CCTools:sharedInstance():gameExit() end
up:setVersion("1.0.0.5")
print("MARK start " .. up:getOldVersion())
up:beginUpdate("@LIST@", function(code, a, b, needed)
  print("MARK plan " .. code .. " " .. tostring(needed))
  if not needed then print("MARK complete") quit() return end
  up:beginDownload(function(state, zero, count, started, text)
    print("MARK chain " .. state .. " " .. started .. " " .. text)
    if state == "allSuccess" then print("MARK complete") quit()
    elseif state ~= "startDown" and state ~= "progress" and state ~= "success" then quit() end
  end)
end)
)";

// Above the burst nginx lets through at once, so its transfer takes a while.
std::string chainPack(const std::string& version) {
    return upgrade_test::makePack({{"res/", ""}, {"res/a.txt", version}}, 100 * 1024, "res/pad.bin");
}

TEST_F(UpgradeResumeTest, APackChainResumesItsTransferAndRepeatsAtMostOnePack) {
    std::string p1 = chainPack("v1.0.1.5"), p2 = chainPack("v1.0.2.5");
    s_nginx->writeFile(m_name + "/p1.zip", p1);
    s_nginx->writeFile(m_name + "/p2.zip", p2);
    std::string list = m_dir.write(
        "writable/server_list.xml",
        "<list url=\"" + s_nginx->url("/slow/" + m_name) + "\" version=\"1.0.2.5\">"
        "<p version=\"1.0.0.5\" file=\"p1.zip\" next=\"1.0.1.5\" md5=\"" +
            upgrade_test::packDigest(p1) +
            "\"/>"
            "<p version=\"1.0.1.5\" file=\"p2.zip\" next=\"1.0.2.5\" md5=\"" +
            upgrade_test::packDigest(p2) + "\"/></list>");
    std::string script = kChainScript;
    script.replace(script.find("@LIST@"), 6, list);
    m_dir.write("res/scripts/main.lua", script);
    std::string folder = writable() + "/upgrade/1.0/";

    auto versionOnDisk = [&] {
        tinyxml2::XMLDocument doc;
        std::string text = readAll(folder + "version_client.xml");
        if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.FirstChildElement()) return std::string("torn");
        const char* v = doc.FirstChildElement()->Attribute("version");
        return std::string(v ? v : "none");
    };
    auto expectConsistent = [&] {
        std::string v = versionOnDisk();
        EXPECT_TRUE(v == "1.0.0.5" || v == "1.0.1.5" || v == "1.0.2.5") << v;
        std::string a = fileExists(folder + "res/a.txt") ? readAll(folder + "res/a.txt") : "";
        // The recorded version never runs ahead of the files.
        if (v == "1.0.1.5") {
            EXPECT_TRUE(a == "v1.0.1.5" || a == "v1.0.2.5") << a;
        }
        if (v == "1.0.2.5") {
            EXPECT_EQ("v1.0.2.5", a);
        }
        EXPECT_TRUE(a.empty() || a == "v1.0.1.5" || a == "v1.0.2.5") << a;
    };

    {  // During the transfer of the first pack.
        auto r = run();
        ASSERT_NE("", r->waitMark("chain progress 1")) << r->log();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let bytes land: any moment will do
        r->kill();
        expectConsistent();
        struct stat st;
        ASSERT_EQ(0, stat((folder + "p1.zip").c_str(), &st));
        EXPECT_GT(st.st_size, 0);
        EXPECT_LT(static_cast<size_t>(st.st_size), p1.size());
    }
    {  // Resumed; killed during the transfer of the second pack.
        auto r = run();
        ASSERT_NE("", r->waitMark("chain progress 2", 60000)) << r->log();
        r->kill();
        expectConsistent();
        EXPECT_EQ("v1.0.1.5", readAll(folder + "res/a.txt"));
        EXPECT_NE(std::string::npos, s_nginx->accessLog().find(" 206 ")) << "the first pack was not resumed";
    }
    {  // The last run repeats at most the first pack and completes.
        auto r = run();
        ASSERT_NE("", r->waitMark("complete", 60000)) << r->log();
        r->waitExit(10000);
        expectConsistent();
        EXPECT_EQ("1.0.2.5", versionOnDisk());
        EXPECT_EQ("v1.0.2.5", readAll(folder + "res/a.txt"));
    }
}

// ---- incremental unpacking (NewResUpdater) ---------------------------------

const char* const kUnpackScript = R"(
local u = NewResUpdater:getInstance()
local function quit() CCTools:sharedInstance():gameExit() end
u:initPath()
u:setZipProgressFun(function(done, count) print("MARK zip " .. done .. " " .. count) end)
u:setDownCompleteFun(function(state, done, total)
  if state ~= "progress" then print("MARK state " .. state) end
  if state == "success" then print("MARK complete") quit()
  elseif state ~= "startDown" and state ~= "zipCompressStart" and state ~= "progress" then quit() end
end)
u:start()
u:startDownZip("p", "@URL@", "@MD5@")
)";

TEST_F(UpgradeResumeTest, AnInterruptedUnpackingLeavesWholeFilesAndIsRedone) {
    const int kEntries = 2000;
    std::string data = upgrade_test::makeZip(upgrade_test::numberedEntries(kEntries));
    s_nginx->writeFile(m_name + "/p.zip", data);
    std::string script = kUnpackScript;
    script.replace(script.find("@URL@"), 5, s_nginx->url("/" + m_name + "/p.zip"));
    script.replace(script.find("@MD5@"), 5, upgrade_test::packDigest(data));
    m_dir.write("res/scripts/main.lua", script);
    std::string folder = writable() + "/localRes/";
    auto countWhole = [&] {
        int whole = 0;
        char name[32];
        for (int i = 0; i < kEntries; ++i) {
            snprintf(name, sizeof name, "d/f%03d.txt", i);
            if (!fileExists(folder + name)) continue;
            EXPECT_EQ(upgrade_test::entryText(i), readAll(folder + name)) << name;
            ++whole;
        }
        return whole;
    };

    {
        auto r = run();
        ASSERT_NE("", r->waitMark("zip 100 2000")) << r->log();
        r->kill();
        int whole = countWhole();
        EXPECT_GE(whole, 100);
        EXPECT_LT(whole, kEntries);
    }
    {
        auto r = run();
        ASSERT_NE("", r->waitMark("complete", 60000)) << r->log();
        r->waitExit(10000);
        EXPECT_EQ(kEntries, countWhole());
    }
}

}  // namespace
