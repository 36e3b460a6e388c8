#pragma once
// Helpers of the upgrade suites: zip packs built in the test, digests, the
// script-side event recorder, a suite-wide nginx, and frame stepping until a
// condition holds (bounded).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/servers/http/NginxServer.h"

namespace upgrade_test {

struct ZipEntry {
    std::string name;  // a name ending in "/" is a folder entry
    std::string data;
    bool symlink = false;  // recorded as a Unix symbolic link to `data`
};

// The bytes of a zip archive holding the entries, in order (deflated).
std::string makeZip(const std::vector<ZipEntry>& entries);
// A pack: the entries plus padBytes of incompressible data in "pad.bin"
// (packs below 1 KiB count as broken).
std::string makePack(std::vector<ZipEntry> entries, int padBytes = 3000, const std::string& padName = "pad.bin");
// n file entries "d/fNNN.txt" (no folder entry: the unpacker creates it);
// entry i holds entryText(i).
std::vector<ZipEntry> numberedEntries(int n);
std::string entryText(int i);

// Lowercase hexadecimal MD5 of the bytes.
std::string md5Hex(const std::string& data);
// The salted-length digest a server publishes for a pack.
std::string packDigest(const std::string& data);

// Lua that defines events (a list of texts), rec(...) (appends its
// arguments joined by spaces) and joined() (the list joined by "|").
extern const char* const kEventRecorder;

// Steps the director one frame at a time until cond() is true or timeoutMs
// of wall-clock time passed (threads need real time); true when it held.
bool stepUntil(const std::function<bool()>& cond, int timeoutMs = 20000);
// Steps n frames.
void stepFrames(int n);

// True when the file exists.
bool fileExists(const std::string& path);

// The body bytes nginx sent for the first GET of `uri` that it logged with
// status 200, -1 while there is none. nginx logs a request when it ends,
// completed or cut off by the client, so this is the real end of a transfer.
int64_t sentBytes(const vorn_test::NginxServer& nginx, const std::string& uri);

// One nginx for a whole suite (Config::options() configures it) and the
// running test's name, which each test uses as its folder on the server.
template <class Config>
class NginxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_nginx = new vorn_test::NginxServer(Config::options()); }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_nginx->started()) << s_nginx->error();
        m_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    static vorn_test::NginxServer* s_nginx;
    std::string m_name;
};

template <class Config>
vorn_test::NginxServer* NginxTest<Config>::s_nginx = nullptr;

// Plain HTTP with /slow/ limited to `Rate` bytes per second.
template <int64_t Rate>
struct PlainNginx {
    static vorn_test::NginxServer::Options options() {
        vorn_test::NginxServer::Options o;
        o.https = false;
        o.rateBytesPerSecond = Rate;
        return o;
    }
};

}  // namespace upgrade_test
