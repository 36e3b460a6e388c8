// The shared JSON accessor: typed reads where a wrong type counts as missing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/guireader/DictionaryHelper.h"

using namespace engine;

namespace {

// Parses small literal documents and checks that each typed read gives either the stored value or
// the fallback. dictionaryDoc returns the document by move, and each test holds it in a local
// while it reads through the one shared helper, by key, by array position or through a sub-object.
// An ObjectIndex works by scope: while one is open on an object, lookups must give the same
// answers as before. Purging drops the shared helper, and the next shareHelper call supplies a
// working one.
rapidjson::Document dictionaryDoc(const char* json) {
    rapidjson::Document doc;
    doc.Parse(json);
    return doc;
}

}  // namespace

TEST(DictionaryHelperTest, TypedReadsFallBackOnWrongTypes) {
    DictionaryHelper* h = DictionaryHelper::shareHelper();
    rapidjson::Document d = dictionaryDoc(
        R"({"s":"text","i":7,"f":2.5,"b":true,"n":null,"big":1e20,"neg":-1e20,"arr":[1,"x",{"k":1}],"obj":{"k":"v"}})");
    EXPECT_STREQ("text", h->getStringValue_json(d, "s"));
    EXPECT_STREQ("def", h->getStringValue_json(d, "i", "def"));
    EXPECT_EQ(nullptr, h->getStringValue_json(d, "missing"));
    EXPECT_EQ(7, h->getIntValue_json(d, "i"));
    // An int read accepts a double, so 2.5 comes back as 2 and not as the fallback.
    EXPECT_EQ(2, h->getIntValue_json(d, "f"));
    EXPECT_EQ(-3, h->getIntValue_json(d, "s", -3));
    // true is not taken as the number 1; the fallback -3 comes back.
    EXPECT_EQ(-3, h->getIntValue_json(d, "b", -3));
    // 1e20 is far outside int, where a plain cast would be undefined in C++, so the read stops at
    // the nearest limit.
    EXPECT_EQ(INT_MAX, h->getIntValue_json(d, "big"));
    EXPECT_EQ(INT_MIN, h->getIntValue_json(d, "neg"));
    EXPECT_FLOAT_EQ(2.5f, h->getFloatValue_json(d, "f"));
    EXPECT_FLOAT_EQ(7.0f, h->getFloatValue_json(d, "i"));
    EXPECT_FLOAT_EQ(9.0f, h->getFloatValue_json(d, "n", 9.0f));
    EXPECT_TRUE(h->getBooleanValue_json(d, "b"));
    EXPECT_TRUE(h->getBooleanValue_json(d, "i", true));
    EXPECT_FALSE(h->getBooleanValue_json(d, "s"));
    // A key holding null still exists, although the float read of "n" above gave its fallback of
    // 9.
    EXPECT_TRUE(h->checkObjectExist_json(d, "n"));
    EXPECT_FALSE(h->checkObjectExist_json(d, "missing"));
}

TEST(DictionaryHelperTest, ArraysAndSubObjects) {
    DictionaryHelper* h = DictionaryHelper::shareHelper();
    rapidjson::Document d = dictionaryDoc(R"({"arr":[1,"x",{"k":1}],"obj":{"k":"v"},"notArr":{"0":1}})");
    EXPECT_EQ(3, h->getArrayCount_json(d, "arr"));
    // The key "0" does not turn an object into an array, so the count stays 0.
    EXPECT_EQ(0, h->getArrayCount_json(d, "notArr"));
    EXPECT_EQ(0, h->getArrayCount_json(d, "missing"));
    EXPECT_STREQ("x", h->getStringValueFromArray_json(d, "arr", 1));
    EXPECT_EQ(nullptr, h->getStringValueFromArray_json(d, "arr", 0));
    // Three elements make positions 0 to 2 valid; 3 and -1 test the two edges just outside.
    EXPECT_EQ(nullptr, h->getArrayElement_json(d, "arr", 3));
    EXPECT_EQ(nullptr, h->getArrayElement_json(d, "arr", -1));
    EXPECT_TRUE(h->getDictionaryFromArray_json(d, "arr", 2).IsObject());
    EXPECT_EQ(1, h->getIntValue_json(h->getDictionaryFromArray_json(d, "arr", 2), "k"));
    // Element 0 is the number 1. An empty object stands in for it, so reads can be chained without
    // a null check.
    EXPECT_EQ(0u, h->getDictionaryFromArray_json(d, "arr", 0).MemberCount());
    EXPECT_STREQ("v", h->getStringValue_json(h->getSubDictionary_json(d, "obj"), "k"));
    // The result is bound by reference, so the empty object handed back for the wrong type has to
    // outlive the call.
    const rapidjson::Value& missing = h->getSubDictionary_json(d, "arr");
    EXPECT_TRUE(missing.IsObject());
    EXPECT_EQ(0u, missing.MemberCount());
    // A non-object root has no keys.
    rapidjson::Document arr = dictionaryDoc("[1]");
    // rapidjson asserts when members are looked up on an array, so the root's type has to be
    // tested before the key.
    EXPECT_FALSE(h->checkObjectExist_json(arr, "0"));
    EXPECT_EQ(5, h->getIntValue_json(arr, "0", 5));
}

TEST(DictionaryHelperTest, PurgeMakesANewHelper) {
    DictionaryHelper* a = DictionaryHelper::shareHelper();
    EXPECT_EQ(a, DictionaryHelper::shareHelper());
    DictionaryHelper::purgeDictionaryHelper();
    // The new pointer is not compared with the old one, because the allocator may reuse the same
    // address.
    DictionaryHelper* b = DictionaryHelper::shareHelper();
    ASSERT_NE(nullptr, b);
    rapidjson::Document d = dictionaryDoc(R"({"i":1})");
    EXPECT_EQ(1, b->getIntValue_json(d, "i"));
}

TEST(DictionaryHelperTest, AnOpenIndexGivesTheSameAnswers) {
    DictionaryHelper* h = DictionaryHelper::shareHelper();
    // Duplicate names (the first wins), an empty name, names alike in length
    // and ends, and more members than the smallest table holds.
    std::string json = R"({"a":1,"dup":"first","":"empty","abc":2,"axc":3,"dup":"second","sub":{"k":"v"}})";
    for (int i = 0; i < 40; ++i) json.insert(json.size() - 1, ",\"key" + std::to_string(i) + "\":" + std::to_string(i));
    rapidjson::Document d = dictionaryDoc(json.c_str());
    // A document that failed to parse would make both sets of lookups null, and the comparison
    // below would pass without testing anything.
    ASSERT_TRUE(d.IsObject());
    const char* keys[] = {"a", "dup", "", "abc", "axc", "abd", "sub", "k", "key0", "key39", "key40", "missing", "ab"};
    std::vector<const rapidjson::Value*> plain;
    for (const char* k : keys) plain.push_back(h->getValue_json(d, k));
    {
        DictionaryHelper::ObjectIndex index(d);
        DictionaryHelper::ObjectIndex inner(h->getSubDictionary_json(d, "sub"));  // does nothing
        // Addresses are compared, not contents, so both lookups must reach the very same member,
        // which matters for the repeated "dup".
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i], h->getValue_json(d, keys[i])) << keys[i];
        EXPECT_STREQ("first", h->getStringValue_json(d, "dup"));
        EXPECT_STREQ("v", h->getStringValue_json(h->getSubDictionary_json(d, "sub"), "k"));
        EXPECT_EQ(39, h->getIntValue_json(d, "key39"));
    }
    rapidjson::Document other = dictionaryDoc(R"({"a":5})");
    {
        DictionaryHelper::ObjectIndex index(other);
        EXPECT_EQ(1, h->getIntValue_json(d, "a"));  // another object reads as before
        EXPECT_EQ(5, h->getIntValue_json(other, "a"));
    }
    rapidjson::Document list = dictionaryDoc("[1,2]");
    // The root is an array with no members to index, and the lookup below must still give null.
    DictionaryHelper::ObjectIndex none(list);
    EXPECT_EQ(nullptr, h->getValue_json(list, "a"));
}
