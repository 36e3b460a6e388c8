/*
 * Checks string objects and the number wrappers: parsing numbers from text, formatting, byte-wise
 * comparison, copying and pool ownership. There is no fixture, so each test that calls create()
 * pushes its own pool and pops it at the end. Results of copy() are released by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCBool.h"
#include "engine/base/CCDouble.h"
#include "engine/base/CCFloat.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCString.h"

using namespace engine;

namespace {
struct NumericCase {
    const char* text;
    int i;
    unsigned u;
    double d;
    bool b;
};

// Integer parsing stops at the first character that doesn't fit, so "1e3" is 1 as an integer but
// 1000 as a double. intValue() clamps to the int range, while uintValue() wraps modulo 2^32: -17
// becomes 4294967296 - 17 = 4294967279, and 4294967296 becomes 0. Text too long even for 64 bits
// gives UINT_MAX. Only "", "0" and "false" are false, so "0.0" and "abc" count as true.
const NumericCase kNumeric[] = {
    {"", 0, 0u, 0.0, false},
    {"0", 0, 0u, 0.0, false},
    {"false", 0, 0u, 0.0, false},
    {"False", 0, 0u, 0.0, true},  // only the exact word is false
    {"0.0", 0, 0u, 0.0, true},
    {"42", 42, 42u, 42.0, true},
    {"  -17abc", -17, 4294967279u, -17.0, true},
    {"+8", 8, 8u, 8.0, true},
    {"abc", 0, 0u, 0.0, true},
    {"3.75", 3, 3u, 3.75, true},
    {"-2.5e2", -2, 4294967294u, -250.0, true},
    {"1e3", 1, 1u, 1000.0, true},
    {"-1", -1, UINT_MAX, -1.0, true},
    {"2147483648", INT_MAX, 2147483648u, 2147483648.0, true},
    {"-2147483649", INT_MIN, 2147483647u, -2147483649.0, true},
    {"4294967296", INT_MAX, 0u, 4294967296.0, true},
    {"99999999999999999999999", INT_MAX, UINT_MAX, 1e23, true},
};
}  // namespace

TEST(StringTest, NumericConversions) {
    for (const NumericCase& c : kNumeric) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        // Lives on the stack, so it needs no pool and nothing may keep a reference to it past the
        // loop body.
        CCString s(c.text);
        EXPECT_EQ(c.i, s.intValue());
        EXPECT_EQ(c.u, s.uintValue());
        EXPECT_DOUBLE_EQ(c.d, s.doubleValue());
        EXPECT_FLOAT_EQ(static_cast<float>(c.d), s.floatValue());
        EXPECT_EQ(c.b, s.boolValue());
    }
}

TEST(StringTest, FormatGrowsBeyondTheStackBuffer) {
    PoolManager::push();
    std::string big(3000, 'x');
    CCString* s = CCString::createWithFormat("<%s|%d|%.2f>", big.c_str(), -5, 1.5);
    EXPECT_EQ("<" + big + "|-5|1.50>", s->str());
    // The ten extra characters are "<" and "|-5|1.50>".
    EXPECT_EQ(big.size() + 10, s->length());
    EXPECT_EQ("7 apples", CCString::createWithFormat("%d %s", 7, "apples")->str());
    PoolManager::pop();
}

TEST(StringTest, BytesEqualityCompareAndCopy) {
    PoolManager::push();
    const unsigned char raw[] = {'a', 0, 'b'};
    // The length is passed in, so the zero byte is kept as data instead of ending the string.
    CCString* withNul = CCString::createWithData(raw, sizeof raw);
    EXPECT_EQ(3u, withNul->length());
    EXPECT_STREQ("a", withNul->getCString());  // C view stops at the NUL

    CCString* a = CCString::create("a");
    EXPECT_FALSE(withNul->isEqual(a));  // equal as C strings, not as bytes
    EXPECT_TRUE(a->isEqual(CCString::create("a")));
    EXPECT_FALSE(a->isEqual(CCInteger::create(0)));
    EXPECT_FALSE(a->isEqual(nullptr));

    EXPECT_EQ(0, a->compare("a"));
    EXPECT_LT(a->compare("b"), 0);
    EXPECT_GT(a->compare(""), 0);
    // Null sorts before any text, here even after "" has been shown to be smaller than "a".
    EXPECT_GT(a->compare(nullptr), 0);

    CCString* c = static_cast<CCString*>(a->copy());
    EXPECT_EQ(1u, c->retainCount());
    c->setString("changed");
    EXPECT_EQ("a", a->str());  // the copy is independent
    c->release();
    PoolManager::pop();
}

TEST(StringTest, CreateIsAutoreleased) {
    // Read before the push, so a string that outlived the pop would show up as a higher count.
    long live = CCObject::liveCount();
    PoolManager::push();
    CCString* s = CCString::create("x");
    // The pool takes over the creator's reference and adds none of its own, so the pop destroys
    // the string and s must not be used after it.
    EXPECT_EQ(1u, s->retainCount());
    EXPECT_TRUE(PoolManager::current()->contains(s));
    PoolManager::pop();
    EXPECT_EQ(live, CCObject::liveCount());
}

TEST(StringTest, NumberObjectsHoldAndCopyValues) {
    PoolManager::push();
    CCInteger* i = CCInteger::create(-7);
    CCFloat* f = CCFloat::create(0.25f);
    CCDouble* d = CCDouble::create(1e300);
    CCBool* b = CCBool::create(true);
    EXPECT_EQ(-7, i->getValue());
    EXPECT_EQ(0.25f, f->getValue());
    // 1e300 is far beyond the float range, so a value that passed through a float on the way would
    // not come back equal.
    EXPECT_EQ(1e300, d->getValue());
    EXPECT_TRUE(b->getValue());

    // copy() returns the base type, hence the casts below. Each copy belongs to the caller with a
    // count of 1.
    CCObject* copies[] = {i->copy(), f->copy(), d->copy(), b->copy()};
    EXPECT_EQ(-7, static_cast<CCInteger*>(copies[0])->getValue());
    EXPECT_EQ(0.25f, static_cast<CCFloat*>(copies[1])->getValue());
    EXPECT_EQ(1e300, static_cast<CCDouble*>(copies[2])->getValue());
    EXPECT_TRUE(static_cast<CCBool*>(copies[3])->getValue());
    for (CCObject* c : copies) {
        EXPECT_EQ(1u, c->retainCount());
        c->release();
    }
    PoolManager::pop();
}
