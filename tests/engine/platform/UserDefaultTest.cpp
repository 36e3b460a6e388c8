/*
 * Checks a store of named values kept in a text file under the writable path. Values are set on
 * the shared instance, written by a flush or when the instance is dropped, and parsed again by the
 * next instance. The store finds its file through CCFileUtils, so a test sets the writable path
 * before it first asks for the store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        CCFileUtils::sharedFileUtils()->setWritablePath(dir.path() + "/writable");
    }
    void TearDown() override {
        // The store goes first because dropping it flushes, which needs the writable path still in
        // place. The temporary folder is a member, so it is destroyed after this method.
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
    }
    // Drops the instance (flushing) and reads the file back in a new one.
    CCUserDefault* reload() {
        CCUserDefault::purgeSharedUserDefault();
        return CCUserDefault::sharedUserDefault();
    }
    vorn_test::TempDir dir;
};
}  // namespace

TEST_F(UserDefaultTest, AnyTextRoundTrips) {
    // Texts that clash with the file's own syntax: a key holding the "=" separator, a leading "#",
    // line breaks, and backslashes that are not escapes. The NUL value needs an explicit length,
    // as a C string would stop at "a".
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"plain", "value"},
        {"k=with=equals", "v=also"},
        {"back\\slash", "\\n is not a line feed"},
        {"lines", "one\ntwo\r\nthree\r"},
        {"nul", std::string("a\0b", 3)},
        {"controls", "\x01\x1f\x7f\t"},
        {"utf8 ключ", "значение ✓ 😀"},
        {"#not a comment", "  spaced  "},
        {"", "empty key"},
        {"empty value", ""},
        {"looks escaped", "\\x41\\"},
    };
    CCUserDefault* ud = CCUserDefault::sharedUserDefault();
    for (const auto& e : entries) ud->setStringForKey(e.first.c_str(), e.second);
    // Keys with NULs cannot be passed as C strings; values can hold them.
    ASSERT_TRUE(ud->flush());

    std::string file = vorn_test::readFile(CCUserDefault::filePath());
    EXPECT_EQ(dir.path() + "/writable/UserDefault.txt", CCUserDefault::filePath());
    EXPECT_EQ(0u, file.find("# vorn UserDefault 1\n"));
    // 11 entries and the header make 12 line feeds; a raw one from "lines" would raise the count.
    EXPECT_EQ(entries.size() + 1, static_cast<size_t>(std::count(file.begin(), file.end(), '\n')));
    EXPECT_EQ(std::string::npos, file.find('\0'));

    ud = reload();
    for (const auto& e : entries) {
        SCOPED_TRACE(e.first);
        EXPECT_TRUE(ud->hasKey(e.first.c_str()));
        EXPECT_EQ(e.second, ud->getStringForKey(e.first.c_str(), "default"));
    }
}

TEST_F(UserDefaultTest, TypedValuesRoundTripExactly) {
    CCUserDefault* ud = CCUserDefault::sharedUserDefault();
    ud->setBoolForKey("t", true);
    ud->setBoolForKey("f", false);
    ud->setIntegerForKey("imin", INT_MIN);
    ud->setIntegerForKey("imax", INT_MAX);
    // 0.1 and 1/3 have no exact binary form, so the equality checks below need enough digits in
    // the file: up to 9 for a float, 17 for a double.
    ud->setFloatForKey("f01", 0.1f);
    ud->setFloatForKey("fmax", FLT_MAX);
    ud->setDoubleForKey("d01", 0.1);
    ud->setDoubleForKey("dmin", DBL_MIN);
    ud->setDoubleForKey("third", 1.0 / 3.0);
    ud = reload();  // purge flushes
    // The default is the opposite of the stored value, so a lost key would show.
    EXPECT_TRUE(ud->getBoolForKey("t", false));
    EXPECT_FALSE(ud->getBoolForKey("f", true));
    EXPECT_EQ(INT_MIN, ud->getIntegerForKey("imin"));
    EXPECT_EQ(INT_MAX, ud->getIntegerForKey("imax"));
    EXPECT_EQ(0.1f, ud->getFloatForKey("f01"));
    EXPECT_EQ(FLT_MAX, ud->getFloatForKey("fmax"));
    EXPECT_EQ(0.1, ud->getDoubleForKey("d01"));
    EXPECT_EQ(DBL_MIN, ud->getDoubleForKey("dmin"));
    EXPECT_EQ(1.0 / 3.0, ud->getDoubleForKey("third"));
    EXPECT_EQ("true", ud->getStringForKey("t"));
}

TEST_F(UserDefaultTest, DefaultsWhenAbsentOrNotOfTheType) {
    CCUserDefault* ud = CCUserDefault::sharedUserDefault();
    ud->setStringForKey("word", "abc");
    ud->setStringForKey("partial", "12abc");
    ud->setStringForKey("huge", "99999999999");
    ud->setStringForKey("num", " 42 ");
    for (const char* k : {"absent", "word", "partial", "huge"}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(-3, ud->getIntegerForKey(k, -3));
    }
    // "huge" is left out because it is a valid double. Both bool defaults are tried, since a fixed
    // answer would satisfy one of them.
    for (const char* k : {"absent", "word", "partial"}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(2.5f, ud->getFloatForKey(k, 2.5f));
        EXPECT_EQ(-2.5, ud->getDoubleForKey(k, -2.5));
        EXPECT_TRUE(ud->getBoolForKey(k, true));
        EXPECT_FALSE(ud->getBoolForKey(k, false));
    }
    EXPECT_EQ(42, ud->getIntegerForKey("num", 0));
    EXPECT_EQ(99999999999.0, ud->getDoubleForKey("huge"));  // too big for an int, fine as a double
    EXPECT_EQ("dflt", ud->getStringForKey("absent", "dflt"));
    EXPECT_FALSE(ud->hasKey("absent"));
    ud->removeKey("word");
    // The reload flushes first, so this shows that the removal reaches the file.
    EXPECT_FALSE(reload()->hasKey("word"));
}

TEST_F(UserDefaultTest, HandWrittenFileWithBadLines) {
    vorn_test::TempDir other;
    CCFileUtils::sharedFileUtils()->setWritablePath(other.path());
    other.write("UserDefault.txt",
                "# comment\r\n"
                "\r\n"
                "good=1\r\n"
                "no equals sign\n"
                "bad=trailing\\\n"
                "badhex=\\xZZ\n"
                "esc=a\\x3Db\\\\c\\nd\n"
                "last=ok");
    LogCapture::start();
    LogCapture::setEcho(false);
    CCUserDefault* ud = CCUserDefault::sharedUserDefault();
    size_t logged = LogCapture::lines().size();
    LogCapture::stop();
    EXPECT_EQ(3u, logged);
    EXPECT_EQ(1, ud->getIntegerForKey("good"));
    EXPECT_EQ("a=b\\c\nd", ud->getStringForKey("esc"));
    EXPECT_EQ("ok", ud->getStringForKey("last"));
    EXPECT_FALSE(ud->hasKey("bad"));
    EXPECT_FALSE(ud->hasKey("badhex"));
}

TEST_F(UserDefaultTest, FlushFailsWhenTheFolderCannotBeMade) {
    // A plain file stands where a parent folder is needed, so the path cannot be created.
    dir.write("blocker", "file in the way");
    CCFileUtils::sharedFileUtils()->setWritablePath(dir.path() + "/blocker/sub");
    CCUserDefault* ud = CCUserDefault::sharedUserDefault();
    ud->setIntegerForKey("n", 1);
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_FALSE(ud->flush());
    LogCapture::stop();
    EXPECT_EQ(1, ud->getIntegerForKey("n"));  // still held in memory
}
