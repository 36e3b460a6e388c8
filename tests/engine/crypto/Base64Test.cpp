#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/platform/CCBase64.h"

using namespace engine;

namespace {

std::string encode(const std::string& s) {
    return base64Encode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

}  // namespace

TEST(Base64Test, RFC4648Vectors) {
    struct Case {
        const char* data;
        const char* text;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, encode(c.data)) << c.data;
        std::string back = "junk";
        EXPECT_TRUE(base64Decode(c.text, std::string(c.text).size(), &back)) << c.text;
        EXPECT_EQ(c.data, back) << c.text;
    }
}

TEST(Base64Test, BinaryRoundTripsWithEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    uint32_t x = 2463534242u;
    for (size_t length = 0; length <= 300; ++length) {
        std::string data;
        for (size_t i = 0; i < length; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            data += (i % 3 == 0) ? '\0' : static_cast<char>(x);  // plenty of zero bytes
        }
        std::string text = encode(data);
        ASSERT_EQ((length + 2) / 3 * 4, text.size()) << length;
        std::string back;
        ASSERT_TRUE(base64Decode(text.data(), text.size(), &back)) << length;
        ASSERT_EQ(data, back) << length;
    }
    std::string text = encode(all), back;
    ASSERT_TRUE(base64Decode(text.data(), text.size(), &back));
    EXPECT_EQ(all, back);
}

TEST(Base64Test, MalformedTextIsRefused) {
    const char* cases[] = {
        "Zg=",        // not a multiple of 4
        "Zm9vY",      // not a multiple of 4
        "Zg=a",       // padding inside a group
        "Z===",       // three padding characters
        "====",       // nothing but padding
        "=Zm9",       // padding first
        "Zg==Zg==",   // padding before the end
        "Zm9v\n",     // white space
        "Zm 9",       // white space
        "Zm9-",       // URL-safe alphabet
        "Zm9_",       // URL-safe alphabet
        "Zh==",       // leftover bits under the padding
        "Zm9=",       // leftover bits under the padding
        "Zm\xff" "v", // outside ASCII
    };
    for (const char* c : cases) {
        std::string out = "previous";
        EXPECT_FALSE(base64Decode(c, std::string(c).size(), &out)) << c;
        EXPECT_TRUE(out.empty()) << c;
    }
    // A text with an embedded zero byte is judged on its full length.
    std::string withZero("Zm9v\0Zm9", 8), out;
    EXPECT_FALSE(base64Decode(withZero.data(), withZero.size(), &out));
    // The length given counts, not the terminating zero.
    EXPECT_TRUE(base64Decode("Zm9vYmFyXXXX", 8, &out));
    EXPECT_EQ("foobar", out);
}
