#include <gtest/gtest.h>
#include <zlib.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "tests/support/ScriptHost.h"

using engine::LogCapture;
using vorn_test::ScriptHost;

// The allocation-failure case asks for a buffer no allocator can give: the
// sanitizers' allocators must then return null, as the system's does,
// rather than stop the process. (Options from the environment still apply
// on top of these.)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

std::string deflated(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
                              static_cast<uLong>(data.size()), level));
    out.resize(n);
    return out;
}

// Bytes 0..255 repeated, with runs of zeros: binary data in every sense.
std::string binaryData(size_t n) {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += static_cast<char>((x >> 16) & 0xFF);
        if (s.size() % 97 == 0) s.append(13, '\0');
    }
    s.resize(n);
    return s;
}

class CCToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", "tools = CCTools:sharedInstance()"}}));
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::setEcho(true);
        LogCapture::stop();
        host.reset();
    }
    void setGlobal(const char* name, const std::string& bytes) {
        lua_pushlstring(host->L(), bytes.data(), bytes.size());
        lua_setglobal(host->L(), name);
    }
    // The global's bytes; "<nil>" when it is nil.
    std::string global(const char* name) {
        lua_State* L = host->L();
        lua_getglobal(L, name);
        std::string out = "<nil>";
        if (!lua_isnil(L, -1)) {
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            out = s ? std::string(s, n) : "<not a string>";
        }
        lua_pop(L, 1);
        return out;
    }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(CCToolsTest, BinaryDataSurvivesRoundTrips) {
    std::string data = binaryData(20000);
    setGlobal("data", data);
    ASSERT_EQ("", host->run("packed = tools:zip_compress(data, #data, 0)\n"
                            "packed9 = tools:zip_compress2(data, #data, 9, 0)\n"
                            "stored = tools:zip_compress2(data, #data, 0)\n"  // level 0 keeps the zeros as they are
                            "back = tools:zip_uncompress(packed, #packed, 0)\n"
                            "back9 = tools:zip_uncompress(packed9, #packed9)\n"
                            "backStored = tools:zip_uncompress(stored, #stored, 0)"));
    // Exactly zlib's output, with its zero bytes, at the length zlib gave.
    std::string packed = global("packed");
    EXPECT_EQ(deflated(data), packed);
    EXPECT_NE(std::string::npos, packed.find('\0'));
    EXPECT_EQ(deflated(data, 9), global("packed9"));
    EXPECT_EQ(deflated(data, 0), global("stored"));
    EXPECT_EQ(data, global("back"));
    EXPECT_EQ(data, global("back9"));
    EXPECT_EQ(data, global("backStored"));

    // zlib data made elsewhere inflates the same way; text output is unchanged.
    setGlobal("foreign", deflated(std::string("plain text")));
    EXPECT_EQ("plain text", host->eval("tools:zip_uncompress(foreign, #foreign, 0)"));
}

TEST_F(CCToolsTest, LogLinesOfASuccessfulCall) {
    setGlobal("data", std::string("ab\0cd", 5));
    ASSERT_EQ("", host->run("packed = tools:zip_compress(data, 5, 0)"));
    std::string packed = global("packed");
    EXPECT_TRUE(LogCapture::contains("c++ is ready pack zip 1048575 ... len 5"));
    EXPECT_TRUE(LogCapture::contains("zip_compress sucess len .. " + std::to_string(packed.size())));
    LogCapture::clear();
    ASSERT_EQ("", host->run("tools:zip_compress2(data, 5, 6, 64)"));
    EXPECT_TRUE(LogCapture::contains("c++ is ready pack zip 64 ... len 5"));
    EXPECT_TRUE(LogCapture::contains("zip_compress2 sucess len .. " + std::to_string(packed.size())));
    LogCapture::clear();
    ASSERT_EQ("", host->run("tools:zip_uncompress(packed, #packed, 0)"));
    EXPECT_TRUE(LogCapture::contains("zip zip_uncompress len .. 5"));
}

TEST_F(CCToolsTest, TheDefaultCapacityHolds1048575Bytes) {
    const size_t kDefault = 1048575;
    setGlobal("fits", deflated(std::string(kDefault, 'z')));
    setGlobal("tooBig", deflated(std::string(kDefault + 1, 'z')));
    EXPECT_EQ(std::to_string(kDefault), host->eval("#tools:zip_uncompress(fits, #fits, 0)"));
    EXPECT_EQ("nil", host->eval("tools:zip_uncompress(tooBig, #tooBig, 0)"));
    EXPECT_TRUE(LogCapture::contains("c++ net zip error [-5]"));  // zlib's buffer error
    EXPECT_EQ("nil", host->eval("tools:zip_uncompress(tooBig, #tooBig)"));  // absent capacity: the same
    // A capacity that is large enough lifts the limit.
    EXPECT_EQ(std::to_string(kDefault + 1), host->eval("#tools:zip_uncompress(tooBig, #tooBig, 1048576)"));
    // Deflated output beyond the capacity is the same error.
    LogCapture::clear();
    EXPECT_EQ("nil", host->eval("tools:zip_compress(string.rep('x', 100), 100, 4)"));
    EXPECT_TRUE(LogCapture::contains("c++ net zip error [-5]"));
}

TEST_F(CCToolsTest, DeflatingAllocatesNoMoreThanItsOutputCanNeed) {
    setGlobal("data", binaryData(64));
    // Capacities far beyond what 64 bytes can deflate to: the buffer is the
    // bound of the output, so the calls succeed.
    for (const char* capacity : {"2^40", "2^50", "2^53"}) {
        SCOPED_TRACE(capacity);
        ASSERT_EQ("", host->run(std::string("packed = tools:zip_compress(data, 64, ") + capacity + ")\n" +
                                "packed9 = tools:zip_compress2(data, 64, 9, " + capacity + ")"));
        EXPECT_EQ("true", host->eval("packed ~= nil and packed9 ~= nil"));
    }
    // An exact capacity of compressBound is enough for incompressible data.
    const std::string bound = std::to_string(compressBound(64));
    ASSERT_EQ("", host->run("stored = tools:zip_compress2(data, 64, 0, " + bound + ")"));
    EXPECT_EQ("true", host->eval("stored ~= nil"));
}

TEST_F(CCToolsTest, BadLengthsAndCapacitiesGiveNil) {
    setGlobal("data", binaryData(64));
    struct Case {
        const char* call;
        const char* logged;
    } cases[] = {
        {"tools:zip_compress(data, -1, 0)", "zip_compress: data length -1 is outside the data (64 bytes)"},
        {"tools:zip_compress(data, 65, 0)", "zip_compress: data length 65 is outside the data (64 bytes)"},
        {"tools:zip_compress2(data, 2^40, 6, 0)", "zip_compress2: data length 1099511627776 is outside the data"},
        {"tools:zip_uncompress(data, -2^53, 0)", "zip_uncompress: data length -9007199254740992 is outside"},
        {"tools:zip_compress(data, 64, -1)", "zip_compress: output capacity -1 is negative"},
        {"tools:zip_uncompress(data, 64, -2^40)", "zip_uncompress: output capacity -1099511627776 is negative"},
        // An allocation that fails is refused, not written through.
        {"tools:zip_uncompress(data, 64, 2^50)",
         "zip_uncompress: cannot allocate an output buffer of 1125899906842624 bytes"},
        // What zlib refuses.
        {"tools:zip_uncompress(data, 64, 0)", "c++ net zip error [-3]"},  // not a zlib stream
        {"tools:zip_compress2(data, 64, 10, 0)", "c++ net zip error [-2]"},  // no such level
        // nil passes as a string, as for every text argument, and holds no bytes.
        {"tools:zip_compress(nil, 1, 0)", "zip_compress: data length 1 is outside the data (0 bytes)"},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_EQ("nil", host->eval(c.call)) << c.call;
        EXPECT_TRUE(LogCapture::contains(c.logged)) << c.call;
    }
}

TEST_F(CCToolsTest, TheLengthSelectsAPrefix) {
    setGlobal("data", std::string("\0\1\2\3\4\5", 6));
    ASSERT_EQ("", host->run("head = tools:zip_uncompress(tools:zip_compress(data, 3, 0), 100, 0)"));
    // The 100 is beyond the compressed text: refused.
    EXPECT_EQ("<nil>", global("head"));
    ASSERT_EQ("", host->run("local z = tools:zip_compress(data, 3, 0); head = tools:zip_uncompress(z, #z, 0)"));
    EXPECT_EQ(std::string("\0\1\2", 3), global("head"));
    // Length 0 (and NaN, which converts to 0) compresses the empty text.
    ASSERT_EQ("", host->run("local z = tools:zip_compress(data, 0/0); empty = tools:zip_uncompress(z, #z, 0)"));
    EXPECT_EQ("", global("empty"));
}

TEST_F(CCToolsTest, ArgumentErrors) {
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        {"tools:zip_compress({}, 1, 0)", "error in function 'zip_compress'."},
        {"tools:zip_compress('abc')", "error in function 'zip_compress'."},
        {"tools:zip_compress('abc', 3, 0, 1)", "error in function 'zip_compress'."},
        {"tools:zip_compress2('abc', 3)", "error in function 'zip_compress2'."},
        {"tools:zip_uncompress('abc', {})", "error in function 'zip_uncompress'."},
        {"CCTools.zip_uncompress(nil, 'abc', 3)", "invalid 'self' in function 'zip_uncompress'"},
        {"tools:getFileData()", "error in function 'getFileData'."},
        {"tools:getFileData('a', {})", "error in function 'getFileData'."},
    };
    for (const Case& c : cases) {
        std::string err = host->run(c.call);
        EXPECT_NE(std::string::npos, err.find(c.error)) << c.call << ": " << err;
    }
}

TEST_F(CCToolsTest, GetFileDataReadsWhateverTheMode) {
    std::string content = binaryData(3000);
    std::string path = host->dir().write("res/data/blob.bin", content);
    setGlobal("path", path);
    struct Case {
        const char* mode;  // Lua expression
        bool logged;
    } cases[] = {
        {"'rb'", false}, {"'r'", false}, {"'rt'", false}, {"nil", false},
        {"'w'", true},   {"'w+'", true}, {"'wb'", true},  {"'a'", true}, {"'r+'", true}, {"''", true},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        std::string code = std::string("got, n = tools:getFileData(path, ") + c.mode + ", 0)";
        ASSERT_EQ("", host->run(code)) << c.mode;
        EXPECT_EQ(content, global("got")) << c.mode;
        EXPECT_EQ(std::to_string(content.size()), host->eval("n")) << c.mode;
        // A write mode never truncates the file it was asked to read.
        EXPECT_EQ(content, vorn_test::readFile(path)) << c.mode;
        EXPECT_EQ(c.logged, LogCapture::contains("is not a read mode")) << c.mode;
    }
    // Relative names go through the search paths (res/ is one of them).
    ASSERT_EQ("", host->run("got, n = tools:getFileData('data/blob.bin')"));
    EXPECT_EQ(content, global("got"));
    // A missing file: nil and 0.
    ASSERT_EQ("", host->run("got, n = tools:getFileData('data/missing.bin', 'rb')"));
    EXPECT_EQ("<nil>", global("got"));
    EXPECT_EQ("0", host->eval("n"));
}

TEST_F(CCToolsTest, DeviceAnswersCountersAndExit) {
    EXPECT_EQ("true", host->eval("rawequal(tools, CCTools:sharedInstance())"));
    const char* empties[] = {"tools:paste()", "tools:getDeviceName()", "tools:getDeviceVersion()", "tools:getCUPType()"};
    for (const char* e : empties) EXPECT_EQ("", host->eval(e)) << e;
    EXPECT_EQ("", host->run("tools:openEmbedUrl('http://example.org', 1, 2, 30, 40); tools:closeEmbledUrl()"));

    LogCapture::clear();
    ASSERT_EQ("", host->run("tools:getObjCount()"));
    std::vector<std::string> lines;
    for (const engine::LogLine& l : LogCapture::lines()) lines.push_back(l.text);
    std::vector<std::string> expected = {"ccSpriteCount >>>   0", "ccNodeCount >>>   0", "ccSizeCount >>>   0",
                                         "ccLabelCount >>>   0", "ccPointCount >>>   0"};
    EXPECT_EQ(expected, lines);

    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    EXPECT_FALSE(director->isEndRequested());
    ASSERT_EQ("", host->run("tools:gameExit()"));
    EXPECT_TRUE(director->isEndRequested());
    unsigned purges = director->purgeCount();
    host->step();
    EXPECT_EQ(purges + 1, director->purgeCount());
}
