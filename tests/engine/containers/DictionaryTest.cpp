/*
 * Checks the insertion-ordered dictionary: key order, ownership of values, the rule that one
 * dictionary takes text keys or integer keys but not both, and the two callback walks. The
 * fixture's pool owns whatever create() returns. Tests that count deaths use probes and drop their
 * own reference after inserting, so the dictionary is the sole holder and a removal destroys the
 * value at once. Dictionaries made with new are released inside the test, so that the final deaths
 * can be checked there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "tests/engine/containers/ContainerProbe.h"

using namespace engine;

namespace {
class DictionaryTest : public ::testing::Test {
protected:
    // An object from create() has one count that belongs to this pool until the pop, so exact
    // retain counts in the tests must include it.
    void SetUp() override { PoolManager::push(); }
    void TearDown() override { PoolManager::pop(); }

    // A string object that only the dictionary will hold.
    static CCString* str(const char* s) { return CCString::create(s); }

    // Goes through the range-for iterators, giving a result to compare with allKeys() and
    // forEach(). It reads the text key, so it suits text-keyed dictionaries only.
    static std::vector<std::string> iterated(const CCDictionary* d) {
        std::vector<std::string> keys;
        for (const CCDictionary::Entry& e : *d) keys.push_back(e.strKey);
        return keys;
    }
};
}  // namespace

TEST_F(DictionaryTest, InsertionOrderSurvivesReplaceAndRemove) {
    CCDictionary* d = CCDictionary::create();
    for (const char* k : {"b", "a", "c", "d"}) d->setObject(str(k), k);
    // From b, a, c, d: replacing b moves nothing, removing c leaves b, a, d, and adding c again
    // puts it last.
    d->setObject(str("B"), "b");  // replace keeps the position
    d->removeObjectForKey("c");
    d->removeObjectForKey("missing");
    d->setObject(str("c2"), "c");  // re-added: goes last
    const std::vector<std::string> expected{"b", "a", "d", "c"};
    EXPECT_EQ(expected, d->allKeys());
    EXPECT_EQ(expected, iterated(d));
    std::vector<std::string> walked;
    d->forEach([&](const CCDictionary::Entry& e) { walked.push_back(e.strKey); });
    EXPECT_EQ(expected, walked);
    EXPECT_EQ("B", d->valueForKey("b")->str());
    EXPECT_EQ("c2", d->valueForKey("c")->str());
    EXPECT_EQ(4u, d->count());

    CCDictionary* c = static_cast<CCDictionary*>(d->copy());
    EXPECT_EQ(expected, c->allKeys());
    EXPECT_EQ(d->objectForKey("a"), c->objectForKey("a"));  // shallow
    EXPECT_EQ(3u, d->objectForKey("a")->retainCount());     // pool + both dictionaries
    c->release();
}

TEST_F(DictionaryTest, ManyKeysStayOrderedAndFindable) {
    CCDictionary* d = CCDictionary::create();
    const int n = 5000;
    // Value i is stored under key 5000 - i, so keys are inserted from 5000 down to 1. A container
    // that sorted its keys would fail the order check below.
    for (int i = 0; i < n; ++i) d->setObject(CCInteger::create(i), static_cast<intptr_t>(n - i));
    // Takes out every even i, that is keys 5000, 4998 and so on down to 2, so the gaps are spread
    // over the whole dictionary.
    for (int i = 0; i < n; i += 2) d->removeObjectForKey(static_cast<intptr_t>(n - i));
    std::vector<intptr_t> keys = d->allIntKeys();
    ASSERT_EQ(static_cast<size_t>(n / 2), keys.size());
    for (size_t j = 0; j < keys.size(); ++j) {
        // The survivors are the odd values: position j = 0 holds i = 1 under key 4999, and j = 1
        // holds i = 3 under key 4997.
        int i = static_cast<int>(2 * j + 1);
        ASSERT_EQ(n - i, keys[j]);
        ASSERT_EQ(i, static_cast<CCInteger*>(d->objectForKey(keys[j]))->getValue());
    }
    EXPECT_EQ(nullptr, d->objectForKey(static_cast<intptr_t>(n)));
}

TEST_F(DictionaryTest, RetainAndReleaseOnReplace) {
    int deaths = 0;
    CCDictionary* d = CCDictionary::create();
    Probe* first = new Probe(&deaths);
    d->setObject(first, "k");
    first->release();  // the dictionary holds the only reference
    ASSERT_EQ(1u, first->retainCount());

    // The count is 1 here, so releasing the old value before retaining the new one would destroy
    // the very object being stored.
    d->setObject(first, "k");  // same object again: nothing happens (and it must not die)
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(1u, first->retainCount());

    Probe* second = new Probe(&deaths);
    d->setObject(second, "k");
    EXPECT_EQ(1, deaths);  // the old value was released
    EXPECT_EQ(2u, second->retainCount());
    EXPECT_EQ(second, d->objectForKey("k"));

    second->retain();  // a caller that needs it after removal
    d->removeObjectForKey("k");
    // The count was 3, from the creator, the dictionary and the extra retain. Removal takes one,
    // and the two releases below take the rest.
    EXPECT_EQ(2u, second->retainCount());
    second->release();
    second->release();
    EXPECT_EQ(2, deaths);
    EXPECT_EQ(0u, d->count());
}

TEST_F(DictionaryTest, ReleasedValuesSeeTheDictionaryWithoutThem) {
    CCDictionary* d = CCDictionary::create();
    std::vector<std::string> log;
    auto make = [&](const char* name) {
        Probe* p = new Probe();
        std::string n = name;
        // The name is captured by value because the callback runs long after make() has returned.
        // The log is captured by reference, so the dictionary must be emptied before the test
        // ends.
        p->onDestroy = [d, &log, n](Probe*) {
            log.push_back(n + ":" + std::to_string(d->count()) + ":" + (d->objectForKey(n) ? "found" : "gone"));
        };
        d->setObject(p, n);
        p->release();
    };
    make("x");
    make("y");
    make("z");
    d->removeObjectForKey("x");
    d->removeAllObjects();
    // x sees the two entries that remain. y and z both see 0, as the dictionary is emptied before
    // it releases anything, and they go in insertion order.
    EXPECT_EQ((std::vector<std::string>{"x:2:gone", "y:0:gone", "z:0:gone"}), log);
}

TEST_F(DictionaryTest, KeyKindIsFixedByTheFirstInsertion) {
    struct Case {
        bool textFirst;
    };
    for (Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.textFirst ? "text first" : "integer first");
        // Each round needs a new dictionary, since the key kind outlasts removeAllObjects().
        CCDictionary* d = CCDictionary::create();
        CCString* v = str("v");
        if (c.textFirst)
            d->setObject(v, "1");
        else
            d->setObject(v, static_cast<intptr_t>(1));
        // Taken after the first insertion, so it already includes the dictionary's hold. The
        // refused insertion must not add to it.
        unsigned before = v->retainCount();
        LogCapture::start();
        LogCapture::setEcho(false);
        if (c.textFirst)
            d->setObject(v, static_cast<intptr_t>(1));
        else
            d->setObject(v, "1");
        bool logged = LogCapture::contains("refusing");
        LogCapture::stop();
        EXPECT_TRUE(logged);
        EXPECT_EQ(1u, d->count());
        EXPECT_EQ(before, v->retainCount());
        EXPECT_EQ(c.textFirst ? CCDictionary::KeyKind::String : CCDictionary::KeyKind::Int, d->keyKind());
        // Lookups of the other kind find nothing; key lists of the other kind are empty.
        EXPECT_EQ(c.textFirst ? nullptr : v, d->objectForKey(static_cast<intptr_t>(1)));
        // The text "1" and the integer 1 are never converted into each other.
        EXPECT_EQ(c.textFirst ? v : nullptr, d->objectForKey("1"));
        EXPECT_EQ(c.textFirst ? 1u : 0u, d->allKeys().size());
        EXPECT_EQ(c.textFirst ? 0u : 1u, d->allIntKeys().size());
        d->removeAllObjects();  // the kind stays
        EXPECT_EQ(c.textFirst ? CCDictionary::KeyKind::String : CCDictionary::KeyKind::Int, d->keyKind());
    }
}

TEST_F(DictionaryTest, ValueForKeyIsNeverNull) {
    CCDictionary* d = CCDictionary::create();
    d->setObject(str("text"), "s");
    d->setObject(CCInteger::create(5), "n");
    EXPECT_EQ("text", d->valueForKey("s")->str());
    // "n" holds an integer object and "absent" holds nothing. Both give an empty string object, so
    // callers can chain str() without a null check, but can't tell the two cases apart.
    for (const char* k : {"n", "absent"}) {
        const CCString* v = d->valueForKey(k);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ("", v->str());
    }
    const CCString* wrongKind = d->valueForKey(static_cast<intptr_t>(3));
    ASSERT_NE(nullptr, wrongKind);
    EXPECT_EQ("", wrongKind->str());
}

TEST_F(DictionaryTest, ForEachToleratesChangesDuringTheWalk) {
    int deaths = 0;
    CCDictionary* d = new CCDictionary();
    for (const char* k : {"a", "b", "c"}) {
        Probe* p = new Probe(&deaths);
        d->setObject(p, k);
        p->release();
    }
    std::vector<std::string> visited;
    // The walk goes over a retained snapshot of a, b and c. Removing b and a during the first
    // visit doesn't shorten it, and d, added then, isn't visited. The same holds keep e usable
    // after its own entry is gone.
    d->forEach([&](const CCDictionary::Entry& e) {
        visited.push_back(e.strKey);
        if (e.strKey == "a") {
            d->removeObjectForKey("b");   // an entry not yet visited
            d->removeObjectForKey("a");   // the current one
            d->setObject(str("new"), "d");
        }
        // Every value of the snapshot is still alive while it is visited.
        EXPECT_GE(e.object->retainCount(), 1u);
    });
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), visited);
    // The deaths are checked only after the walk, because the snapshot keeps a and b alive until
    // it ends.
    EXPECT_EQ(2, deaths);  // a and b went once the walk let go of them
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), d->allKeys());
    d->release();
    EXPECT_EQ(3, deaths);
}

TEST_F(DictionaryTest, UnretainedWalkReadsExactCountsAndSkipsRemovedEntries) {
    int deaths = 0;
    CCDictionary* d = new CCDictionary();
    for (const char* k : {"a", "b", "c"}) {
        Probe* p = new Probe(&deaths);
        d->setObject(p, k);
        p->release();
    }
    d->objectForKey("c")->retain();  // someone else holds c too
    std::vector<std::string> visited;
    std::vector<unsigned int> counts;
    // This walk takes no references, so the callback reads true counts: 1 for a, held by the
    // dictionary alone, and 2 for c with the extra retain. Removal of the entry being visited is
    // tested with forEach() only.
    d->forEachUnretained([&](const CCDictionary::Entry& e) {
        visited.push_back(e.strKey);
        counts.push_back(e.object->retainCount());
        if (e.strKey == "a") {
            d->removeObjectForKey("b");  // not yet visited: skipped
            d->setObject(str("new"), "d");  // added during the walk: not visited
        }
    });
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), visited);
    EXPECT_EQ((std::vector<unsigned int>{1u, 2u}), counts);
    EXPECT_EQ(1, deaths);  // b went at once: the walk held nothing
    // The retaining walk reads one more on each value.
    unsigned int seen = 0;
    d->forEach([&](const CCDictionary::Entry& e) { if (e.strKey == "c") seen = e.object->retainCount(); });
    // The dictionary, the extra retain above and the walk itself make three.
    EXPECT_EQ(3u, seen);
    d->objectForKey("c")->release();
    // Integer keys walk the same way.
    CCDictionary* n = CCDictionary::create();
    n->setObject(str("x"), static_cast<intptr_t>(7));
    std::vector<intptr_t> ints;
    n->forEachUnretained([&](const CCDictionary::Entry& e) { ints.push_back(e.intKey); });
    EXPECT_EQ((std::vector<intptr_t>{7}), ints);
    // b is already gone and c is back to one reference, so this destroys a and c and brings the
    // deaths to 3.
    d->release();
    EXPECT_EQ(3, deaths);
}

TEST_F(DictionaryTest, RefusesNullValues) {
    CCDictionary* d = CCDictionary::create();
    LogCapture::start();
    LogCapture::setEcho(false);
    d->setObject(nullptr, "k");
    bool logged = LogCapture::contains("null");
    LogCapture::stop();
    EXPECT_TRUE(logged);
    EXPECT_EQ(0u, d->count());
    // A refused value must not settle the key kind: the dictionary can still become either one.
    EXPECT_EQ(CCDictionary::KeyKind::None, d->keyKind());
}
