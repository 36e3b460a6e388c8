// Layers as touch delegates: registration with the running state, priority
// changes at once, removal during a touch, and the script touch handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCKeypadDispatcher.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Calls in the order they happened, written as name:event. Tests compare the whole vector, so a
// call that should not have come fails them just as a missing one does.
typedef std::vector<std::string> Journal;

// A one-by-one layer that claims touches inside its content and records.
class HitLayer : public CCLayer {
public:
    HitLayer(const std::string& name, Journal* journal) : m_name(name), m_journal(journal) {}
    // The layer comes back autoreleased, so it must get a parent or a retain before the pool
    // drains. Enabling touches here does not register it yet; that waits until it runs in a scene.
    static HitLayer* make(const std::string& name, Journal* journal, const CCRect& area) {
        HitLayer* l = new HitLayer(name, journal);
        l->init();
        l->setTouchMode(kCCTouchesOneByOne);
        l->setPosition(area.origin);
        l->setContentSize(area.size);
        l->setTouchEnabled(true);
        l->autorelease();
        return l;
    }
    bool ccTouchBegan(CCTouch* t, CCEvent*) override {
        bool hit = hitTest(t->getLocation());
        m_journal->push_back(m_name + (hit ? ":claim" : ":pass"));
        return hit;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override {
        m_journal->push_back(m_name + ":ended");
        if (removeOnEnd) removeFromParent();  // the scene held the last reference
        // m_name and isRunning() are read after the removal, so something must keep the object
        // alive until this call returns.
        if (removeOnEnd) m_journal->push_back(m_name + (isRunning() ? ":running" : ":stopped"));
    }
    // The destructor still writes, so the journal has to outlive each layer that points to it.
    ~HitLayer() override { m_journal->push_back(m_name + ":destroyed"); }
    bool removeOnEnd = false;

private:
    std::string m_name;
    Journal* m_journal;
};

class TouchLayerTest : public vorn_test::SceneFixture {
protected:
    // One finger down and up at the same point. Both injections deliver at once, without a frame
    // step, so the journal can be compared right after.
    void tap(float x, float y) {
        touches->injectTouch(CCTOUCHBEGAN, 1, x, y);
        touches->injectTouch(CCTOUCHENDED, 1, x, y);
    }
    // Initialized while the fixture is constructed, before SetUp() runs, so the base class must
    // already have director by then.
    CCTouchDispatcher* touches = director->getTouchDispatcher();
    Journal journal;
};

TEST_F(TouchLayerTest, RegisteredWhileRunningWithTouchesEnabled) {
    HitLayer* layer = HitLayer::make("L", &journal, CCRect(0, 0, 100, 100));
    EXPECT_FALSE(touches->isRegistered(layer));  // not running yet
    scene->addChild(layer);
    EXPECT_TRUE(touches->isTargetedDelegate(layer));
    layer->setTouchEnabled(false);
    EXPECT_FALSE(touches->isRegistered(layer));
    layer->setTouchEnabled(true);
    // Changing the mode of a registered layer moves it to the other kind of delegate without
    // switching touches off and on.
    layer->setTouchMode(kCCTouchesAllAtOnce);
    EXPECT_TRUE(touches->isStandardDelegate(layer));
    layer->setTouchMode(kCCTouchesOneByOne);
    layer->retain();
    layer->removeFromParent();
    EXPECT_FALSE(touches->isRegistered(layer));
    layer->release();
}

TEST_F(TouchLayerTest, HitTestingSwallowingAndPriorityChanges) {
    HitLayer* back = HitLayer::make("back", &journal, CCRect(0, 0, 960, 640));
    HitLayer* panel = HitLayer::make("panel", &journal, CCRect(100, 100, 200, 100));
    scene->addChild(back);
    scene->addChild(panel);  // same priority, registered later: served first
    // The panel covers x 100 to 300 and y 100 to 200. It claims and swallows (150,150), so back is
    // not asked; (50,50) lies outside, so the panel passes and back claims.
    tap(150, 150);
    tap(50, 50);
    EXPECT_EQ((Journal{"panel:claim", "panel:ended", "panel:pass", "back:claim", "back:ended"}), journal);

    // The back layer moves in front at once, while a touch is down on the
    // panel; the panel keeps its claim.
    journal.clear();
    touches->injectTouch(CCTOUCHBEGAN, 1, 150, 150);
    // Lower numbers are served first, so -10 puts back ahead of the panel, which stays at the
    // default 0.
    back->setTouchPriority(-10);
    EXPECT_EQ(-10, touches->getPriority(back));
    touches->injectTouch(CCTOUCHBEGAN, 2, 150, 150);
    // Claims go by touch id: 1 still ends on the panel although back would now win a new touch at
    // that point.
    touches->injectTouch(CCTOUCHENDED, 1, 150, 150);
    touches->injectTouch(CCTOUCHENDED, 2, 150, 150);
    EXPECT_EQ((Journal{"panel:claim", "back:claim", "panel:ended", "back:ended"}), journal);

    // Not swallowing: both see the touch.
    journal.clear();
    back->setSwallowsTouches(false);
    tap(150, 150);
    EXPECT_EQ((Journal{"back:claim", "panel:claim", "back:ended", "panel:ended"}), journal);
}

TEST_F(TouchLayerTest, LayerRemovedDuringTouchEndedFinishesItsCall) {
    HitLayer* popup = HitLayer::make("popup", &journal, CCRect(0, 0, 960, 640));
    popup->removeOnEnd = true;
    scene->addChild(popup);
    HitLayer* under = HitLayer::make("under", &journal, CCRect(0, 0, 960, 640));
    // Without this, under would be served first at equal priority because it is added later.
    under->setTouchPriority(5);
    scene->addChild(under);
    PoolManager::drainBottom();  // only the scene holds the layers now
    tap(10, 10);
    // The popup stopped running inside its own call and died after it.
    EXPECT_EQ((Journal{"popup:claim", "popup:ended", "popup:stopped", "popup:destroyed"}), journal);
    journal.clear();
    tap(10, 10);
    EXPECT_EQ((Journal{"under:claim", "under:ended"}), journal);
}

TEST_F(TouchLayerTest, KeypadReachesRunningLayersWithTheKeypadEnabled) {
    struct KeyLayer : CCLayer {
        int backs = 0;
        void keyBackClicked() override { ++backs; }
    };
    KeyLayer* layer = new KeyLayer();
    layer->init();
    layer->setKeypadEnabled(true);
    CCKeypadDispatcher* keys = director->getKeypadDispatcher();
    EXPECT_FALSE(keys->isRegistered(layer));
    scene->addChild(layer);
    EXPECT_TRUE(keys->dispatchKeypadMSG(kTypeBackClicked));
    EXPECT_EQ(1, layer->backs);
    layer->removeFromParent();
    keys->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(1, layer->backs);
    // Made with plain new and not autoreleased, so the test still owned a reference after the
    // removal and could read backs.
    layer->release();
}

TEST(TouchScriptTest, ScriptTouchHandlersOnLayers) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // run() returns the error text, so an empty string means the script ran through. The
    // one-by-one handler gets event, x, y; the all-at-once handler gets the event and one flat
    // table of x, y, id.
    ASSERT_EQ("", host.run(R"(
        seen = {}
        front = CCLayer:create()
        front:setContentSize(CCSizeMake(100, 100))
        front:registerScriptTouchHandler(function(event, x, y)
            seen[#seen + 1] = 'front:' .. event .. ':' .. x .. ',' .. y
            if event == 'ended' then front:removeFromParentAndCleanup(true) end
            return front:hitTest(ccp(x, y))
        end, false, -10, true)
        front:setTouchEnabled(true)
        multi = CCLayer:create()
        multi:registerScriptTouchHandler(function(event, points)
            seen[#seen + 1] = 'multi:' .. event .. ':' .. table.concat(points, ',')
        end, true)
        multi:setTouchEnabled(true)
        scene:addChild(multi)
        scene:addChild(front)
        local d = CCDirector:sharedDirector():getTouchDispatcher()
        d:injectTouch(CCTOUCHBEGAN, 1, 20, 30)   -- front claims and swallows
        d:injectTouch(CCTOUCHBEGAN, 2, 500, 30)  -- outside front: multi gets it
        d:injectTouch(CCTOUCHENDED, 1, 21, 31)
        d:injectTouch(CCTOUCHENDED, 2, 501, 31)
        d:injectTouch(CCTOUCHBEGAN, 3, 20, 30)   -- front is gone
        priority = multi:getTouchPriority() .. ' ' .. tostring(front:isRunning())
    )"));
    // front is asked about touch 2 as well, since its -10 comes before multi's 0, but (500,30) is
    // outside its 100 by 100 area. It removes itself while handling the end of touch 1, so touch 3
    // goes straight to multi.
    EXPECT_EQ("front:began:20,30|front:began:500,30|multi:began:500,30,2|front:ended:21,31|multi:ended:501,31,2|"
              "multi:began:20,30,3",
              host.eval("table.concat(seen, '|')"));
    EXPECT_EQ("0 false", host.eval("priority"));
    host.step(1);  // the removed layer dies at the end of the frame
}

}  // namespace
