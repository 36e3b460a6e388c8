// The names downloads are saved under: the last segment of the URL's path,
// percent-decoded, without query or fragment, and the names refused.
#include <gtest/gtest.h>

#include <string>

#include "core/update/UpdateNames.h"

TEST(UpdateNamesTest, FileNameIsTheDecodedLastSegmentOfThePath) {
    struct Case {
        std::string url, name;
    } cases[] = {
        {"http://h/a/b/pack.zip", "pack.zip"},
        {"http://h/tok.bin?token=secret", "tok.bin"},
        {"https://h:8443/d/p.zip?sig=x/y.zip#part/z", "p.zip"},
        {"http://h/p.zip#frag", "p.zip"},
        {"http://user:pw@h/x/file%20name.txt", "file name.txt"},
        {"http://h/x/caf%C3%A9.png", "caf\xc3\xa9.png"},
        {"http://h/x/100%25.txt", "100%.txt"},
        {"res/a.png", "a.png"},      // no scheme: all path
        {"http://h/x/...", "..."},
        // Refused: no path, an empty, "." or ".." segment, separators or a
        // zero byte after decoding, malformed escapes.
        {"http://h", ""},
        {"http://h?x=/a.zip", ""},
        {"http://h/dir/", ""},
        {"http://h/dir/?a.zip", ""},
        {"http://h/x/.", ""},
        {"http://h/x/..", ""},
        {"http://h/x/%2E%2E", ""},
        {"http://h/x/a%2Fb.zip", ""},
        {"http://h/x/a%2fb.zip", ""},
        {"http://h/x/a%5Cb.zip", ""},
        {"http://h/x/a%00b", ""},
        {"http://h/x/bad%zz", ""},
        {"http://h/x/cut%4", ""},
        {"nourl", ""},
        {"/rooted", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        EXPECT_EQ(!c.name.empty(), UpdateNames::urlPathFileName(c.url, &name)) << c.url;
        EXPECT_EQ(c.name, name) << c.url;
        EXPECT_EQ(c.name, UpdateNames::urlFileName(c.url)) << c.url;
    }
}

TEST(UpdateNamesTest, PlacedFileUsesTheSameName) {
    EXPECT_EQ("/w/downtemp/v.xml", UpdateNames::placedFilePath("http://h/v.xml?t=1", "/w/downtemp/"));
    EXPECT_EQ("/w/res/a.png", UpdateNames::placedFilePath("http://h/a.png", "/w/res/a.png"));
}
