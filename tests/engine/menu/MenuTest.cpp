// Menus and menu items: the menu's touch state machine (tap, drag off and
// back, cancel, leaving the scene while tracking), disabled items, image
// items showing their selected image, toggles, callbacks that remove their
// own menu, and the progress timer's filled part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/control/CCProgressTimer.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/menu/CCMenu.h"
#include "engine/menu/CCMenuItemSprite.h"
#include "engine/menu/CCMenuItemToggle.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Counts activations; may remove the menu from inside the callback.
class MenuTapTarget : public CCObject {
public:
    // Stores the sender before the removal, so the tap is counted even when the callback takes the
    // menu away.
    void tapped(CCObject* sender) {
        senders.push_back(sender);
        if (removeOnTap) removeOnTap->removeFromParentAndCleanup(true);
    }
    std::vector<CCObject*> senders;
    CCNode* removeOnTap = nullptr;
};

// A node with a size and no texture is enough here, since the tests look only at the item's area
// and at which image is visible.
CCNode* menuTestImage(float w, float h) {
    CCNodeRGBA* n = CCNodeRGBA::create();
    n->setContentSize(CCSize(w, h));
    return n;
}

// Puts a menu with one item into a running scene. The image pointers are kept because their
// visibility shows which state the item is in.
class MenuTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        target = new MenuTapTarget();
        normal = menuTestImage(100, 40);
        pressed = menuTestImage(100, 40);
        item = CCMenuItemSprite::create(normal, pressed, nullptr, target, VORN_CALL_OBJECT(MenuTapTarget::tapped));
        item->setPosition(CCPoint(200, 200));  // covers x 150..250, y 180..220
        // The trailing nullptr ends the item list. The menu is left at its default position, and
        // the tests use the item's coordinates directly as touch coordinates.
        menu = CCMenu::createWithItems(item, nullptr);
        scene->addChild(menu);
        step();
    }
    void TearDown() override {
        // The target was made with new, so the fixture gives that reference back. The nodes come
        // from create and need no release here.
        target->release();
        SceneFixture::TearDown();
    }
    // Keeps touch id 1 throughout; a test that needs a second finger calls the dispatcher itself.
    void touch(CCTouchPhase phase, float x, float y) { director->getTouchDispatcher()->injectTouch(phase, 1, x, y); }

    MenuTapTarget* target = nullptr;
    CCNode* normal = nullptr;
    CCNode* pressed = nullptr;
    CCMenuItemSprite* item = nullptr;
    CCMenu* menu = nullptr;
};

// Activation depends on two points: the touch must begin on the item and must be on it again when
// released. What happens between them does not matter.
TEST_F(MenuTest, TouchSequencesActivateOnlyWhenReleasedOnTheItem) {
    struct Step {
        CCTouchPhase phase;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t activations;
    };
    // The item spans x 150..250 and y 180..220. "Drag off and back" leaves it at (400, 400),
    // returns to (210, 205) and counts one activation. "Began outside" ends right on the item but
    // was never claimed, so it counts none.
    const Case cases[] = {
        {"tap", {{CCTOUCHBEGAN, 200, 200}, {CCTOUCHENDED, 200, 200}}, 1},
        {"drag within", {{CCTOUCHBEGAN, 160, 190}, {CCTOUCHMOVED, 240, 210}, {CCTOUCHENDED, 240, 210}}, 1},
        {"drag off and back",
         {{CCTOUCHBEGAN, 200, 200}, {CCTOUCHMOVED, 400, 400}, {CCTOUCHMOVED, 210, 205}, {CCTOUCHENDED, 210, 205}},
         1},
        {"drag off and release", {{CCTOUCHBEGAN, 200, 200}, {CCTOUCHMOVED, 400, 400}, {CCTOUCHENDED, 400, 400}}, 0},
        {"cancel", {{CCTOUCHBEGAN, 200, 200}, {CCTOUCHCANCELLED, 200, 200}}, 0},
        {"began outside", {{CCTOUCHBEGAN, 400, 400}, {CCTOUCHMOVED, 200, 200}, {CCTOUCHENDED, 200, 200}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->senders.clear();
        for (const Step& s : c.steps) touch(s.phase, s.x, s.y);
        EXPECT_EQ(c.activations, target->senders.size());
        // Cases that expect no activation leave the list empty, and its first element may not be
        // read then.
        if (!target->senders.empty()) {
            EXPECT_EQ(item, target->senders[0]);
        }
        // Each ending, cancel included, returns the menu to waiting with nothing selected. The
        // next case relies on that, as it uses the same menu.
        EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
        EXPECT_FALSE(item->isSelected());
        EXPECT_EQ(nullptr, menu->getSelectedItem());
    }
}

TEST_F(MenuTest, TheTrackedItemShowsItsSelectedImageOnlyWhileTheTouchIsOnIt) {
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    touch(CCTOUCHBEGAN, 200, 200);
    EXPECT_EQ(kCCMenuStateTrackingTouch, menu->getState());
    EXPECT_EQ(item, menu->getSelectedItem());
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // Sliding off unselects the item but does not end the tracking, which is why the same touch
    // can select it again on its way back.
    touch(CCTOUCHMOVED, 500, 500);
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_EQ(kCCMenuStateTrackingTouch, menu->getState());
    touch(CCTOUCHMOVED, 200, 200);
    EXPECT_TRUE(item->isSelected());
    // Releasing on the item activates it and also unselects it, so the normal image returns.
    touch(CCTOUCHENDED, 200, 200);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
}

// The second touch, at (210, 210), lies on the item too, so only the tracking already under way
// can keep it from being taken.
TEST_F(MenuTest, ASecondTouchIsNotClaimedWhileTracking) {
    touch(CCTOUCHBEGAN, 200, 200);
    director->getTouchDispatcher()->injectTouch(CCTOUCHBEGAN, 2, 210, 210);
    director->getTouchDispatcher()->injectTouch(CCTOUCHENDED, 2, 210, 210);
    EXPECT_TRUE(target->senders.empty());
    // The refused touch must not have disturbed the first one, which still ends in exactly one
    // activation.
    touch(CCTOUCHENDED, 200, 200);
    EXPECT_EQ(1u, target->senders.size());
}

// Each block switches off one condition and checks that the menu stays waiting after a touch that
// would otherwise be claimed.
TEST_F(MenuTest, DisabledItemsDisabledMenusAndHiddenAncestorsClaimNothing) {
    item->setEnabled(false);
    touch(CCTOUCHBEGAN, 200, 200);
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    // Ends the touch before the next block, so that the following begin with the same id starts a
    // new sequence.
    touch(CCTOUCHENDED, 200, 200);
    item->setEnabled(true);

    menu->setEnabled(false);
    touch(CCTOUCHBEGAN, 200, 200);
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    touch(CCTOUCHENDED, 200, 200);
    menu->setEnabled(true);

    // The menu and the item are themselves visible and enabled here; only their ancestor is
    // hidden, and that alone has to be enough.
    scene->setVisible(false);
    touch(CCTOUCHBEGAN, 200, 200);
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    touch(CCTOUCHENDED, 200, 200);
    // The list was never cleared, so this one check covers all three blocks.
    EXPECT_TRUE(target->senders.empty());

    item->activate();  // enabled again: a direct activation runs the callback
    EXPECT_EQ(1u, target->senders.size());
    item->setEnabled(false);
    // The scene is still hidden, which did not stop the direct activation above. The item's own
    // enabled flag does, so the count stays at 1.
    item->activate();
    EXPECT_EQ(1u, target->senders.size());
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingEndsTracking) {
    touch(CCTOUCHBEGAN, 200, 200);
    ASSERT_EQ(kCCMenuStateTrackingTouch, menu->getState());
    // Removal drops the scene's reference, and the menu is read and added again afterwards, so the
    // test holds one of its own.
    CCObjectHold keep(menu);
    // No cleanup, because the same menu goes back into the scene below.
    menu->removeFromParentAndCleanup(false);
    // Leaving the scene has to reset the state by itself, since the end of the touch will not
    // reach the menu any more.
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    EXPECT_FALSE(item->isSelected());
    touch(CCTOUCHENDED, 200, 200);  // no longer delivered
    EXPECT_TRUE(target->senders.empty());
    scene->addChild(menu);  // back in the scene, it serves touches again
    touch(CCTOUCHBEGAN, 200, 200);
    touch(CCTOUCHENDED, 200, 200);
    EXPECT_EQ(1u, target->senders.size());
}

TEST_F(MenuTest, ACallbackThatRemovesItsMenuIsSafe) {
    // The removal happens inside the touch-end call, while the menu is still busy handling that
    // touch.
    target->removeOnTap = menu;
    touch(CCTOUCHBEGAN, 200, 200);
    touch(CCTOUCHENDED, 200, 200);
    EXPECT_EQ(1u, target->senders.size());
    EXPECT_EQ(0u, scene->getChildrenCount());
    step();  // the menu dies with the frame's pool
    // After the frame the menu and item pointers must not be used again. Only the target, which
    // the fixture holds, is read.
    touch(CCTOUCHBEGAN, 200, 200);
    touch(CCTOUCHENDED, 200, 200);
    EXPECT_EQ(1u, target->senders.size());
}

TEST_F(MenuTest, TheTopmostOfOverlappingItemsIsTaken) {
    MenuTapTarget other;
    CCMenuItemSprite* top = CCMenuItemSprite::create(menuTestImage(100, 40), nullptr, nullptr, &other,
                                                     VORN_CALL_OBJECT(MenuTapTarget::tapped));
    // The new item spans x 170..270 and the fixture's 150..250, so a touch at x 210 lies on both.
    // The one added later is on top.
    top->setPosition(CCPoint(220, 200));
    menu->addChild(top);
    touch(CCTOUCHBEGAN, 210, 200);
    touch(CCTOUCHENDED, 210, 200);
    EXPECT_EQ(1u, other.senders.size());
    EXPECT_TRUE(target->senders.empty());
    // A hidden item is passed over, and the same touch now reaches the item beneath it.
    top->setVisible(false);
    touch(CCTOUCHBEGAN, 210, 200);
    touch(CCTOUCHENDED, 210, 200);
    EXPECT_EQ(1u, target->senders.size());
    // The item calls back into a local object of this test, so it leaves the menu before that
    // object goes away.
    menu->removeChild(top, true);
}

TEST_F(MenuTest, AToggleMovesToItsNextSubItemOnEachActivation) {
    CCMenuItemSprite* a = CCMenuItemSprite::create(menuTestImage(10, 10), nullptr);
    CCMenuItemSprite* b = CCMenuItemSprite::create(menuTestImage(30, 20), nullptr);
    // The toggle is never put into a scene; activate is called directly, so no touch or frame is
    // involved.
    CCMenuItemToggle* toggle =
        CCMenuItemToggle::create(target, VORN_CALL_OBJECT(MenuTapTarget::tapped), std::vector<CCMenuItem*>{a, b});
    EXPECT_EQ(0u, toggle->getSelectedIndex());
    EXPECT_EQ(10, toggle->getContentSize().width);
    toggle->activate();
    EXPECT_EQ(1u, toggle->getSelectedIndex());
    // The toggle takes the size of its current sub-item, so its width goes from 10 to 30 with the
    // switch.
    EXPECT_EQ(30, toggle->getContentSize().width);
    EXPECT_EQ(b->getParent(), toggle);
    // Only the current sub-item is a child. The other has no parent, yet must stay available for
    // the next activation.
    EXPECT_EQ(nullptr, a->getParent());
    // Two sub-items, so the step after index 1 wraps round to 0.
    toggle->activate();
    EXPECT_EQ(0u, toggle->getSelectedIndex());
    toggle->setSelectedIndex(7);  // ignored
    EXPECT_EQ(0u, toggle->getSelectedIndex());
    // One callback for each activate call; the ignored index added none.
    EXPECT_EQ(2u, target->senders.size());
}

TEST(ProgressTimerTest, TheBarShowsThePartGivenByMidpointRateAndPercentage) {
    struct Case {
        CCPoint midpoint, rate;
        float percentage;
        CCRect fraction;
    };
    // On an axis with rate 1 the filled length is the percentage, and it starts at midpoint times
    // the unfilled rest. With midpoint 1 and 25 percent that is 1 * 0.75 = 0.75, and with midpoint
    // 0.5 and 50 percent it is 0.5 * 0.5 = 0.25. An axis with rate 0 is filled completely.
    const Case cases[] = {
        {{0, 0}, {1, 0}, 75, {0, 0, 0.75f, 1}},         // left to right
        {{1, 0}, {1, 0}, 25, {0.75f, 0, 0.25f, 1}},     // right to left
        {{0, 0}, {0, 1}, 40, {0, 0, 1, 0.4f}},          // bottom to top
        {{0.5f, 0.5f}, {1, 0}, 50, {0.25f, 0, 0.5f, 1}},  // from the middle
        {{0, 0}, {1, 0}, 150, {0, 0, 1, 1}},            // clamped to 100
        {{0, 0}, {1, 0}, -5, {0, 0, 0, 1}},             // clamped to 0
        {{0, 0}, {1, 0}, NAN, {0, 0, 0, 1}},            // NaN counts as 0
    };
    CCSprite* sprite = CCSprite::create();
    sprite->setContentSize(CCSize(200, 10));
    CCProgressTimer* timer = CCProgressTimer::create(sprite);
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(sprite, timer->getSprite());
    timer->setType(kCCProgressTimerTypeBar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        // One timer serves all cases, so all three inputs are set each time and nothing carries
        // over.
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setPercentage(c.percentage);
        CCRect f = timer->getFilledFraction();
        EXPECT_NEAR(c.fraction.origin.x, f.origin.x, 1e-5);
        EXPECT_NEAR(c.fraction.origin.y, f.origin.y, 1e-5);
        EXPECT_NEAR(c.fraction.size.width, f.size.width, 1e-5);
        EXPECT_NEAR(c.fraction.size.height, f.size.height, 1e-5);
    }
    // The last case left NaN behind, so the inputs are set afresh: 75 percent of the sprite's
    // width of 200 is 150.
    timer->setMidpoint(CCPoint(0, 0));
    timer->setBarChangeRate(CCPoint(1, 0));
    timer->setPercentage(75);
    EXPECT_NEAR(150, timer->getFilledRect().size.width, 1e-4);
    EXPECT_EQ(75, timer->getPercentage());
    // There is no fixture to run frames here, so the test empties the pool that holds the sprite
    // and the timer.
    PoolManager::drainBottom();
}

}  // namespace
