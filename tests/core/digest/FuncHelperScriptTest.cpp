/*
 * Checks the same helper functions as seen from Lua, where argument types, result counts and
 * number ranges matter as much as the values. A test runs script code in a small host with two
 * data files and reads the results back as text. The clock override and the encryption settings
 * are shared state outside the host, so TearDown resets both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/util/FuncHelperUtil.h"
#include "core/util/UserDefaultType.h"
#include "engine/base/CCClock.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

namespace {

class FuncHelperScriptTest : public ::testing::Test {
protected:
    // The settings are cleared before the host is built, so the script starts without keys or
    // postfixes from elsewhere. The main script gives the helper the short name F, used in all the
    // calls below.
    void SetUp() override {
        FuncHelperUtil::clearEncryptConfig();
        host.reset(new ScriptHost({{"scripts/main.lua", "F = FuncHelperUtil"},
                                   {"data/abc.txt", "abc"},
                                   // its digest a5028cfe... holds a zero byte
                                   {"data/zero.txt", "zero byte 11"}}));
    }
    void TearDown() override {
        // The host goes first, so no script is alive when the clock and settings change back.
        host.reset();
        engine::Clock::clearOverride();
        FuncHelperUtil::clearEncryptConfig();
    }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(FuncHelperScriptTest, MillisecondClockIsUnsignedThirtyTwoBitsAndWraps) {
    // Only the low 32 bits reach the script: the multiple of 2^32 drops out and 4294966296
    // remains, which is 2^32 - 1000.
    engine::Clock::setOverride((1ull << 32) * 396 + 4294966296ull);  // 1000 ms before a wrap
    ASSERT_EQ("", host->run("a = F:getCurrentMillSecond()"));
    engine::Clock::setOverride((1ull << 32) * 397 + 2000ull);
    ASSERT_EQ("", host->run("b = F:getCurrentMillSecond()"));
    EXPECT_EQ("4294966296", host->eval("string.format('%.0f', a)"));  // above 2^31, not negative
    EXPECT_EQ("2000", host->eval("b"));
    // The plain difference is negative, but Lua's % gives a result from 0 up to 2^32: 1000 ms to
    // the wrap plus 2000 ms after it make 3000.
    EXPECT_EQ("3000", host->eval("(b - a) % 2^32"));

    // The system-time clocks: whole unsigned 32-bit numbers near the real time.
    ASSERT_EQ("", host->run("t = F:getTickCount(); s = F:getCurrentTime(); now = os.time()"));
    EXPECT_EQ("true", host->eval("t >= 0 and t < 2^32 and t == math.floor(t)"));
    EXPECT_EQ("true", host->eval("math.abs(s - now) <= 2"));
    // The tick wraps while os.time() does not, so the expected value is reduced to 32 bits first,
    // and the difference as well.
    EXPECT_EQ("true", host->eval("(t - (now * 1000) % 2^32) % 2^32 < 5000"));
}

TEST_F(FuncHelperScriptTest, MD5FileGivesHexRawOrNoResultAtAll) {
    // Without the second argument the result is hex text, the same as with false; true asks for
    // the raw bytes.
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", host->eval("F:MD5File('data/abc.txt')"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", host->eval("F:MD5File('data/abc.txt', false)"));
    EXPECT_EQ("1", host->eval("select('#', F:MD5File('data/abc.txt', true))"));
    // Raw: 16 bytes, a zero byte among them kept.
    ASSERT_EQ("", host->run("raw = F:MD5File('data/zero.txt', true)"));
    // A length below 16 would mean that the digest was cut at its zero byte, as happens when raw
    // bytes are passed on as a C string.
    EXPECT_EQ("16", host->eval("#raw"));
    EXPECT_EQ("true", host->eval("raw:find('\\0', 1, true) ~= nil"));
    // The outer parentheses keep only the first result of gsub, which also returns the number of
    // replacements.
    EXPECT_EQ("a5028cfeb19c7c81ee7900979ddfa92c",
              host->eval("(raw:gsub('.', function(c) return string.format('%02x', c:byte()) end))"));

    // Missing: nothing at all, not nil or "".
    for (const char* call : {"F:MD5File('data/missing.txt')", "F:MD5File('data/missing.txt', true)",
                             "F:MD5File('data')", "F:MD5File(nil)", "F:MD5File()"}) {
        // select('#', ...) tells no result (0) from a nil result (1), which a plain comparison
        // with nil could not. The name 'data' is a folder and counts as unreadable too.
        EXPECT_EQ("0", host->eval(std::string("select('#', ") + call + ")")) << call;
    }

    // The raw flag must be a boolean; a text is refused with an error instead of being taken as
    // true.
    std::string err = host->run("F:MD5File('data/abc.txt', 'yes')");
    EXPECT_NE(std::string::npos, err.find("error in function 'MD5File'.")) << err;
}

TEST_F(FuncHelperScriptTest, EncryptConfigRoundTripKeepsTheFileUtilitiesCopies) {
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    engine::LogCapture::start();
    EXPECT_EQ("", host->eval("F:getEncryptConfig(Default_Png_Encrypt_Postfix)"));
    ASSERT_EQ("", host->run("F:setEncryptConfig(Default_Json_Encrypt_Key, 'k3y-s3cr3t')\n"
                            "F:setEncryptConfig(Default_Json_Encrypt_Postfix, '.ejson')\n"
                            "F:setEncryptConfig(Default_Png_Encrypt_Key, 'png-s3cr3t')"));
    EXPECT_EQ("k3y-s3cr3t", host->eval("F:getEncryptConfig(2)"));
    EXPECT_EQ(".ejson", host->eval("F:getEncryptConfig(Default_Json_Encrypt_Postfix)"));
    // Reads the copy held by the file utilities, which has to follow each change made by the
    // script without a separate call.
    EXPECT_EQ("k3y-s3cr3t", fu->getEncryptSetting(Default_Json_Encrypt_Key));
    EXPECT_EQ(".ejson", fu->getEncryptSetting(Default_Json_Encrypt_Postfix));
    EXPECT_EQ("png-s3cr3t", fu->getEncryptSetting(Default_Png_Encrypt_Key));
    EXPECT_EQ("", fu->getEncryptSetting(Default_Png_Encrypt_Postfix));

    // nil (or no text) unsets the slot and empties the copy.
    ASSERT_EQ("", host->run("F:setEncryptConfig(Default_Json_Encrypt_Key, nil); F:setEncryptConfig(3)"));
    EXPECT_EQ("", host->eval("F:getEncryptConfig(Default_Json_Encrypt_Key)"));
    EXPECT_EQ("", host->eval("F:getEncryptConfig(3)"));
    // Both ways of unsetting, an explicit nil and a left-out argument, must empty the copy too,
    // while slot 0 keeps its text.
    EXPECT_EQ("", fu->getEncryptSetting(2));
    EXPECT_EQ("", fu->getEncryptSetting(3));
    EXPECT_EQ(".ejson", fu->getEncryptSetting(0));
    // A slot beyond the four is kept in the map only.
    ASSERT_EQ("", host->run("F:setEncryptConfig(12, 'extra')"));
    EXPECT_EQ("extra", host->eval("F:getEncryptConfig(12)"));

    engine::LogCapture::stop();
    // Both keys contain this piece of text, so one search covers them and would also notice a key
    // that was logged only in part.
    EXPECT_FALSE(engine::LogCapture::contains("s3cr3t")) << "keys are never logged";
}

TEST_F(FuncHelperScriptTest, SetBlendFuncWithoutANodeDoesNothing) {
    EXPECT_EQ("", host->run("F:setBlendFunc(nil, 770, 771)"));
    // No drawable node kind exists in the engine yet: a plain node matches no form.
    std::string err = host->run("F:setBlendFunc(CCNode:create(), 770, 771)");
    // The message has to name the rejected argument by position and type, so a script writer can
    // tell that the node is at fault and not the numbers.
    EXPECT_NE(std::string::npos, err.find("error in function 'setBlendFunc'.")) << err;
    EXPECT_NE(std::string::npos, err.find("argument #2 is 'CCNode'")) << err;
    // A nil node does not switch off the checks on the other arguments: the text 'one' is still
    // refused.
    err = host->run("F:setBlendFunc(nil, 'one', 771)");
    EXPECT_NE(std::string::npos, err.find("error in function 'setBlendFunc'.")) << err;
}
