// The asynchronous loader: one load per texture, nodes hidden until their
// image arrives and shown again as they were, callbacks once, delegates told
// in order and safely, failed loads that still complete, and the purge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/texture/AsyncLoaderHelper.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Counts the completions it receives, by node.
class Target : public CCObject {
public:
    void done(CCNode* node) { calls.push_back(node); }
    // Counts repeats too, since done() appends without looking for duplicates; a callback run
    // twice for one node shows up as 2.
    size_t callsFor(CCNode* node) const { return std::count(calls.begin(), calls.end(), node); }
    // Holds plain pointers without a reference; the fixture's owned list is what keeps the nodes
    // alive.
    std::vector<CCNode*> calls;
};

// Several recorders can write to one log, so the order in which different delegates are told can
// be checked as a single sequence.
class Recorder : public AsyncLoadDelegate {
public:
    // The log is borrowed and is dereferenced only inside the two callbacks, so a recorder that is
    // never told anything may be given null.
    explicit Recorder(std::vector<std::string>* log, const std::string& name) : m_log(log), m_name(name) {}
    void onAddImageLoad(const char* path) override { m_log->push_back(m_name + " add " + base(path)); }
    void onLoadImageComplete(const char* path) override {
        m_log->push_back(m_name + " complete " + base(path));
        // The entry is logged before the hook runs, so it is there even if the hook unregisters
        // this delegate. The check matters because calling an empty std::function throws.
        if (onComplete) onComplete();
    }
    std::function<void()> onComplete;

private:
    static std::string base(const char* p) {
        std::string s(p);
        // Cuts the path down to its file name, so expected logs don't depend on the test
        // directory: "/x/ui.png" gives "ui.png". Without a slash, rfind returns npos, and npos + 1
        // wraps to 0, which keeps the whole string.
        return s.substr(s.rfind('/') + 1);
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

class AsyncLoaderTest : public vorn_test::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        loader = AsyncLoaderHelper::getInstance();
        target = new Target();
        // ui.plist: frames "a.png" (0,0 10×10) and "b.png" (10,0 20×10) of ui.png.
        dir.write("ui.plist", vorn_test::atlas2(vorn_test::frame2("a.png", 0, 0, 10, 10) +
                                                vorn_test::frame2("b.png", 10, 0, 20, 10)));
        // 32×16 pixels hold both frames: b.png spans x 10 to 30 and y 0 to 10.
        uiPng = dir.write("ui.png", vorn_test::rgbaPng(32, 16));
        uiPlist = dir.path() + "/ui.plist";
    }
    void TearDown() override {
        // The loader goes before the target that its requests name. A test that purges the loader
        // itself must fetch a new instance if it goes on using the pointer.
        AsyncLoaderHelper::purgeInstance();
        target->release();
        TextureFixture::TearDown();
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    CCSprite* sprite() {
        CCSprite* s = CCSprite::create();
        // The extra reference keeps the node valid across the steps a test runs; release() gives
        // it back.
        s->retain();
        owned.push_back(s);
        return s;
    }
    // Delivery has two stages: the wait lets pending decodes finish, and the step then hands out
    // their completions. A failed ASSERT here returns from this helper only; the calling test
    // carries on.
    void deliver() {
        ASSERT_TRUE(cache()->waitForPendingDecodes());
        step();
    }
    void release() {
        for (CCNode* n : owned) n->release();
        // Emptying the list means a second call can't release the same nodes again.
        owned.clear();
    }
    // gtest destroys the fixture after TearDown, so the nodes outlive both the loader and the
    // target.
    ~AsyncLoaderTest() override { release(); }

    AsyncLoaderHelper* loader = nullptr;
    Target* target = nullptr;
    std::string uiPng, uiPlist;
    std::vector<CCNode*> owned;
    CallNodeFn done = VORN_CALL_NODE(Target::done);
};

TEST_F(AsyncLoaderTest, TwoNodesOnOneAtlasLoadItOnceAndShowTheirFrames) {
    std::vector<std::string> log;
    Recorder layer(&log, "layer");
    loader->addDelegate(&layer);
    loader->setAsyncMode(true);
    CCSprite* s1 = sprite();
    CCSprite* s2 = sprite();
    CCSprite* hidden = sprite();
    hidden->setVisible(false);
    // With no node and no target, this only opens the atlas for collection; the three sprites
    // below attach to it by frame name.
    loader->loadPlistFile(nullptr, uiPlist.c_str(), nullptr, nullptr);
    EXPECT_TRUE(s1->initWithSpriteFrameNameAsync("a.png", target, done));
    EXPECT_TRUE(s2->initWithSpriteFrameNameAsync("b.png", target, done));
    EXPECT_TRUE(hidden->initWithSpriteFrameNameAsync("a.png", target, done));
    loader->endPlistLoad();
    loader->setAsyncMode(false);
    EXPECT_FALSE(s1->isVisible());
    EXPECT_FALSE(s2->isVisible());
    EXPECT_FALSE(loader->isLoaderDelegateComplete(&layer));
    EXPECT_TRUE(target->calls.empty());

    deliver();
    // Three nodes were waiting on the atlas, yet its image was decoded once.
    EXPECT_EQ(cache()->decodeCount(), 1ul);
    EXPECT_TRUE(s1->isVisible());
    EXPECT_TRUE(s2->isVisible());
    EXPECT_FALSE(hidden->isVisible());  // invisible before its load, invisible after
    EXPECT_TRUE(s2->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame("b.png")));
    // The width is that of frame b.png, 20, not the 32 of the whole image.
    EXPECT_EQ(s2->getContentSize().width, 20);
    EXPECT_EQ(target->callsFor(s1), 1u);
    EXPECT_EQ(target->callsFor(s2), 1u);
    EXPECT_TRUE(loader->isLoaderDelegateComplete(&layer));
    EXPECT_EQ(log, (std::vector<std::string>{"layer add ui.png", "layer complete ui.png"}));
}

TEST_F(AsyncLoaderTest, CachedImagesAndModeOffNeedNoLoadAndNoCallback) {
    std::string other = dir.write("other.png", vorn_test::rgbaPng(8, 8));
    ASSERT_NE(cache()->addImage(other), nullptr);
    // Taken after other.png is decoded, so later counts show only what the two async calls add.
    unsigned long decodes = cache()->decodeCount();
    loader->setAsyncMode(true);
    CCSprite* cached = sprite();
    EXPECT_TRUE(cached->initWithFileAsync(other, target, done));
    EXPECT_TRUE(cached->isVisible());
    loader->setAsyncMode(false);
    CCSprite* off = sprite();
    EXPECT_TRUE(off->initWithFileAsync(uiPng, target, done));
    EXPECT_NE(off->getTexture(), nullptr);
    // Gives a wrongly queued completion time to arrive before the list is checked.
    step(2);
    EXPECT_TRUE(target->calls.empty());
    EXPECT_EQ(cache()->decodeCount(), decodes + 1);  // ui.png, synchronously
    EXPECT_EQ(loader->loadingSize(), 0u);
    // Never registered with the loader, so its null log is never touched; an unknown delegate has
    // nothing to wait for and counts as complete.
    Recorder idle(nullptr, "idle");
    EXPECT_TRUE(loader->isLoaderDelegateComplete(&idle));
    EXPECT_TRUE(loader->isLoaderDelegateComplete(nullptr));
}

TEST_F(AsyncLoaderTest, WholeImageCallbacksRunOnceEvenBesideFrameCallbacks) {
    CCSprite* whole = sprite();
    CCSprite* framed = sprite();
    loader->loadPlistFile(whole, uiPlist.c_str(), target, done);
    // Attached while the atlas is still being collected, so one load carries both a whole-image
    // and a frame callback.
    ASSERT_TRUE(loader->attachSpriteFrame(framed, "a.png", target, done));
    loader->endPlistLoad();
    deliver();
    EXPECT_EQ(target->callsFor(whole), 1u);
    EXPECT_EQ(target->callsFor(framed), 1u);
    EXPECT_EQ(whole->getTexture(), cache()->textureForKey(uiPng));
}

TEST_F(AsyncLoaderTest, VisibilityIsRestoredOnlyForNodesTheLoadHid) {
    CCSprite* first = sprite();
    loader->loadCCSpriteFile(first, uiPng.c_str(), target, done);  // started at once
    EXPECT_FALSE(first->isVisible());
    // Attached to a started atlas load: never hidden, so never made hidden.
    loader->loadPlistFile(nullptr, uiPlist.c_str(), nullptr, nullptr);
    CCSprite* late = sprite();
    EXPECT_TRUE(loader->attachSpriteFrame(late, "a.png", target, done));
    EXPECT_TRUE(late->isVisible());
    // A node started twice keeps the visibility of its first start.
    loader->loadCCSpriteFile(first, uiPng.c_str(), target, done);
    deliver();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(late->isVisible());
    EXPECT_EQ(cache()->decodeCount(), 1ul);
}

TEST_F(AsyncLoaderTest, AnAtlasAndItsImageInOneBuildShareOneLoader) {
    std::vector<std::string> log;
    Recorder layer(&log, "layer");
    loader->addDelegate(&layer);
    CCSprite* framed = sprite();
    CCSprite* plain = sprite();
    loader->loadPlistFile(framed, uiPlist.c_str(), target, done);
    loader->loadCCSpriteFile(plain, uiPng.c_str(), target, done);  // waits with the collected atlas
    // Nothing has started: the plain image did not begin a load of its own, but joined the one
    // collected entry.
    EXPECT_EQ(loader->loadingSize(), 0u);
    EXPECT_EQ(loader->collectedSize(), 1u);
    loader->endPlistLoad();
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(framed->isVisible());
    deliver();
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(framed->isVisible());
    EXPECT_EQ(plain->getTexture(), cache()->textureForKey(uiPng));
    EXPECT_EQ(cache()->decodeCount(), 1ul);
    EXPECT_TRUE(loader->isLoaderDelegateComplete(&layer));
    EXPECT_EQ(std::count(log.begin(), log.end(), "layer complete ui.png"), 1);
}

TEST_F(AsyncLoaderTest, AFailedLoadStillCompletesWithoutReinitialisingTheNodes) {
    dir.write("broken.plist", vorn_test::atlas2(vorn_test::frame2("x.png", 0, 0, 4, 4)));
    // The description is valid and only the image can't be decoded, so the frame requests attach
    // normally and the failure comes at the decode.
    dir.write("broken.png", "truncated");
    std::vector<std::string> log;
    Recorder layer(&log, "layer");
    loader->addDelegate(&layer);
    loader->setAsyncMode(true);
    // A node that already shows something keeps it when its load fails.
    std::string shown = dir.write("shown.png", vorn_test::rgbaPng(6, 6));
    CCSprite* whole = sprite();
    ASSERT_TRUE(whole->initWithFile(shown));
    CCTexture2D* before = whole->getTexture();
    CCSprite* framed = sprite();
    CCScale9Sprite* nine = CCScale9Sprite::create();
    nine->retain();
    owned.push_back(nine);
    loader->loadPlistFile(whole, (dir.path() + "/broken.plist").c_str(), target, done);
    EXPECT_TRUE(framed->initWithSpriteFrameNameAsync("x.png", target, done));
    EXPECT_TRUE(nine->initWithSpriteFrameNameAsync("x.png", target, done));
    loader->endPlistLoad();
    loader->setAsyncMode(false);
    deliver();
    EXPECT_TRUE(whole->isVisible());
    EXPECT_TRUE(framed->isVisible());
    EXPECT_TRUE(nine->isVisible());
    EXPECT_EQ(whole->getTexture(), before);
    // Still the 6 of shown.png; the failed load did not reset the size either.
    EXPECT_EQ(whole->getContentSize().width, 6);
    EXPECT_EQ(framed->getTexture(), nullptr);
    // One callback each for whole, framed and nine, despite the failure.
    EXPECT_EQ(target->calls.size(), 3u);
    EXPECT_TRUE(loader->isLoaderDelegateComplete(&layer));
    EXPECT_EQ(log.back(), "layer complete broken.png");
}

TEST_F(AsyncLoaderTest, DelegatesClearedBeforeOrDuringCompletionAreNotCalled) {
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    for (Recorder* r : {&a, &b, &c}) loader->addDelegate(r);
    // Adding a again turns the order a, b, c into b, c, a, which the add entries in the log below
    // follow.
    EXPECT_FALSE(loader->addDelegate(&a));  // moved to the end, not added again
    EXPECT_EQ(loader->delegates().back(), &a);
    CCSprite* s = sprite();
    loader->loadCCSpriteFile(s, uiPng.c_str(), target, done);
    loader->clearLoaderDelegate(&c);  // before completion
    // b is told first and clears a (its layer going away) and itself.
    b.onComplete = [&] {
        loader->clearLoaderDelegate(&a);
        loader->clearLoaderDelegate(&b);
    };
    deliver();
    // c heard of the start but was cleared before completion. a was still registered when
    // completion began, so its missing entry shows that a delegate removed by an earlier one is
    // skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"b add ui.png", "c add ui.png", "a add ui.png", "b complete ui.png"}));
}

TEST_F(AsyncLoaderTest, CompletionsAfterThePurgeAreIgnored) {
    CCSprite* s = sprite();
    loader->loadCCSpriteFile(s, uiPng.c_str(), target, done);
    EXPECT_EQ(loader->loadingSize(), 1u);
    // The load is still in flight here, so its completion arrives when the loader that asked for
    // it is gone.
    AsyncLoaderHelper::purgeInstance();
    EXPECT_EQ(asyncImageHook(), nullptr);
    deliver();
    EXPECT_TRUE(target->calls.empty());
    // The old pointer is stale after the purge; the new instance must start without the earlier
    // request.
    loader = AsyncLoaderHelper::getInstance();
    EXPECT_EQ(loader->loadingSize(), 0u);
}

TEST_F(AsyncLoaderTest, MissingFilesEndTheRequestAndLeaveTheNode) {
    CCSprite* s = sprite();
    loader->loadPlistFile(s, (dir.path() + "/none.plist").c_str(), target, done);
    loader->loadCCSpriteFile(s, (dir.path() + "/none.png").c_str(), target, done);
    dir.write("frameless.plist", vorn_test::atlas2(""));
    dir.write("frameless.png", vorn_test::rgbaPng(4, 4));
    loader->loadPlistFile(s, (dir.path() + "/frameless.plist").c_str(), target, done);
    // Neither the missing description nor the one without frames leaves an entry behind, although
    // frameless.png itself exists.
    EXPECT_EQ(loader->collectedSize(), 0u);
    EXPECT_FALSE(loader->attachSpriteFrame(s, "nothing.png", target, done));
    // Ending with nothing collected must start no load.
    loader->endPlistLoad();
    step();
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(loader->loadingSize(), 0u);
    EXPECT_TRUE(target->calls.empty());
}

}  // namespace
