// The armature node and its bones: building from data, display lists and
// skins through the display factory, drawing order by bone z, the cascade
// bounding box, blend function and shader program, touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCArmatureDisplayFactory.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/director/CCTouchDispatcher.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Drives armature nodes through a small scene and checks their bones, displays, drawing order,
// bounds, blending and touches. Each test builds on the "hero" data that SetUp loads. Where
// drawing or size matters, a test installs a factory whose displays measure 10 by 10 and add their
// name to this global list when drawn; a step of the scene then fills it. The list only grows, so
// it must be cleared before each drawing that is to be compared.
std::vector<std::string> g_drawn;

// A display with content that notes when it is drawn.
class NotingDisplay : public CCArmatureDisplayNode {
public:
    void draw() override { g_drawn.push_back(getName()); }
};

// Stands in for the default factory, whose displays have no size here. Bones ask it for displays
// once it is set as the shared factory, so it has to be set before the armature is created.
class NotingFactory : public CCArmatureDisplayFactory {
public:
    CCNode* createDisplay(const CCDisplayData& data) override {
        // This one name plays the skin that cannot be made; a factory reports that by returning
        // null.
        if (data.name == "broken.png") return nullptr;
        NotingDisplay* d = new NotingDisplay();
        d->setDisplayData(data);
        d->init();
        d->setAnchorPoint(CCPoint(0, 0));  // displays are sprites: centred unless told
        // With the anchor at the lower left corner, a display covers 10 units right of and above
        // its bone, which keeps the sums in the bounding box test whole.
        d->setContentSize(CCSize(10, 10));
        d->autorelease();
        return d;
    }
};

// Adds the armature data and a quiet log to the scene fixture, which supplies the scene, the
// director and step().
class ArmatureNodeTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        LogCapture::start();
        LogCapture::setEcho(false);
        // A fatal failure in SetUp makes Google Test skip the body, so no test runs without its
        // data.
        ASSERT_TRUE(CCArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(
            dir.write("hero.json", vorn_test::heroJson())));
        // The list is global and outlives the fixture, so names from an earlier test could still
        // be in it.
        g_drawn.clear();
    }
    void TearDown() override {
        // The tests keep their factory on their own stack, and it is gone by now. The pointer is
        // dropped before the rest of the teardown can ask for a display.
        CCArmatureDisplayFactory::setSharedFactory(nullptr);
        SceneFixture::TearDown();
        CCArmatureDataManager::purge();
        LogCapture::setEcho(true);
        LogCapture::stop();
    }
    vorn_test::TempDir dir;
};

// Compares the nodes with the shared fixture data: arm hangs under body, leg is a root bone, and
// the default factory makes the displays.
TEST_F(ArmatureNodeTest, BuildsTheSkeletonOfItsData) {
    CCArmature* hero = CCArmature::create("hero");
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ("hero", hero->getName());
    ASSERT_EQ(3u, hero->getBones().size());
    CCBone* body = hero->getBone("body");
    CCBone* arm = hero->getBone("arm");
    CCBone* leg = hero->getBone("leg");
    ASSERT_TRUE(body && arm && leg);
    EXPECT_EQ(nullptr, hero->getBone("tail"));
    EXPECT_EQ(body, arm->getParentBone());
    EXPECT_EQ(body, arm->getParent());  // the bone tree is the node tree
    EXPECT_EQ(hero, leg->getParent());
    EXPECT_EQ(hero, arm->getArmature());
    EXPECT_EQ(2, arm->getDisplayCount());
    EXPECT_EQ(0, arm->getDisplayIndex());
    auto* shown = dynamic_cast<CCArmatureDisplayNode*>(arm->getDisplayNode());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ("arm.png", shown->getName());
    EXPECT_EQ(CCDisplayData::SpriteFrame, shown->getKind());
    // The default display knows its name and kind but has no size, which is why the drawing and
    // bounds tests bring a factory of their own.
    EXPECT_EQ(CCSizeZero, shown->getContentSize());
    EXPECT_EQ(arm, shown->getParent());
    EXPECT_EQ(4, hero->getAnimation()->getMovementCount());
    EXPECT_TRUE(hero->getAnimation()->isComplete());  // nothing played yet
    EXPECT_EQ("", hero->getAnimation()->getCurrentMovementID());

    EXPECT_EQ(nullptr, CCArmature::create("villain"));
    EXPECT_TRUE(LogCapture::contains("CCArmature: no armature data named 'villain'"));
    // Without a name there is no data to look up: the armature is made, has no bones, and refuses
    // to play.
    CCArmature* empty = CCArmature::create();
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->getBones().empty());
    EXPECT_FALSE(empty->getAnimation()->play("walk"));
    // An armature shown by a bone of another.
    CCArmature* inner = CCArmature::create("hero", arm);
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(arm, inner->getParentBone());
}

// The arm starts with two displays, and the indices below count on from there: shield is 2, bow is
// 3 and the image skin becomes 4. The later steps rely on these numbers.
TEST_F(ArmatureNodeTest, BoneDisplayListAddsReplacesAndChangesByIndex) {
    CCArmature* hero = CCArmature::create("hero");
    CCBone* arm = hero->getBone("arm");
    // Appended: negative index, the count, or past it.
    EXPECT_TRUE(arm->addSkinFromSpriteFrame("shield.png", -1));
    EXPECT_EQ(3, arm->getDisplayCount());
    EXPECT_TRUE(arm->addSkinFromSpriteFrame("bow.png", 10));
    EXPECT_EQ(4, arm->getDisplayCount());
    EXPECT_EQ("bow.png", arm->getDisplayDataAt(3)->name);
    // Inside the list it replaces; the shown display changes at once.
    EXPECT_TRUE(arm->addSkinFromSpriteFrame("arm2.png", 0));
    EXPECT_EQ(4, arm->getDisplayCount());
    EXPECT_EQ("arm2.png", static_cast<CCArmatureDisplayNode*>(arm->getDisplayNode())->getName());
    // The arm has no child bones, so its one child is the display shown. A second child would mean
    // the replaced display was left attached.
    EXPECT_EQ(1u, arm->getChildrenCount());
    // A skin that cannot be made is not added.
    EXPECT_FALSE(arm->addSkinFromImage(dir.path() + "/missing.png", -1));
    EXPECT_TRUE(LogCapture::contains("missing.png' not found"));
    EXPECT_FALSE(arm->addSkinFromSpriteFrame("", -1));
    EXPECT_EQ(4, arm->getDisplayCount());
    // Any existing file will do, since the image is not decoded when the skin is added; only a
    // path that is not there is refused.
    std::string png = dir.write("skin.png", "not decoded here");
    EXPECT_TRUE(arm->addSkinFromImage(png, -1));
    EXPECT_EQ(CCDisplayData::Image, arm->getDisplayDataAt(4)->kind);

    // Out of range is ignored; -1 shows nothing.
    arm->changeDisplayByIndex(5, false);
    EXPECT_TRUE(LogCapture::contains("bone 'arm' has no display 5 (it has 5)"));
    // Five displays have the indices 0 to 4, so 5 is just past the end, and the arm goes on
    // showing what it showed.
    EXPECT_EQ(0, arm->getDisplayIndex());
    arm->changeDisplayByIndex(-1, false);
    EXPECT_EQ(nullptr, arm->getDisplayNode());
    EXPECT_EQ(0u, arm->getChildrenCount());

    // Forced, a display outlives the key frames; unforced, it does not.
    scene->addChild(hero);
    // The arm now holds display 2 by force. "walk" switches it to display 1 at frame 5, and after
    // six steps that key frame has passed without effect.
    arm->changeDisplayByIndex(2, true);
    ASSERT_TRUE(hero->getAnimation()->play("walk"));
    step(6);  // frame 5 says display 1
    EXPECT_EQ(2, arm->getDisplayIndex());
    // An unforced change also ends the hold. Going back to frame 4 and stepping once reaches frame
    // 5 again, and this time its display 1 is taken.
    arm->changeDisplayByIndex(3, false);
    hero->getAnimation()->gotoAndPlay(4);
    step(1);
    EXPECT_EQ(1, arm->getDisplayIndex());
}

// Skins from a data file are treated differently from those added by hand: a failed one keeps its
// slot. Were it dropped, the later indices would shift and the key frames would show the wrong
// displays.
TEST_F(ArmatureNodeTest, DataSkinsThatCannotBeMadeLeaveTheirSlotEmpty) {
    NotingFactory factory;
    CCArmatureDisplayFactory::setSharedFactory(&factory);
    std::string file = dir.write("broken.json", R"({"armatures": [{"name": "broken", "bones": [
        {"name": "b", "display_index": 1, "displays": [{"type": "frame", "name": "ok.png"},
                                                       {"type": "image", "name": "broken.png"}]}]}]})");
    ASSERT_TRUE(CCArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(file));
    CCArmature* a = CCArmature::create("broken");
    ASSERT_NE(nullptr, a);
    CCBone* b = a->getBone("b");
    EXPECT_EQ(2, b->getDisplayCount());  // indices stay those of the data
    EXPECT_EQ(1, b->getDisplayIndex());
    // The index stays at 1, as the data asks, while there is no node to show. The slot before it
    // still works, as the change to 0 proves.
    EXPECT_EQ(nullptr, b->getDisplayNode());
    b->changeDisplayByIndex(0, false);
    ASSERT_NE(nullptr, b->getDisplayNode());
}

TEST_F(ArmatureNodeTest, VisitDrawsBoneDisplaysByZ) {
    NotingFactory factory;
    CCArmatureDisplayFactory::setSharedFactory(&factory);
    CCArmature* hero = CCArmature::create("hero");
    scene->addChild(hero);
    step(1);
    // body z 0, leg z 1, arm z 2 (arm hangs under body but draws in front of leg).
    EXPECT_EQ((std::vector<std::string>{"body.png", "leg.png", "arm.png"}), g_drawn);
    g_drawn.clear();
    // Now arm has z 2 and body z 5, so the arm is drawn before its own parent. The order runs over
    // the whole armature and not down the bone tree.
    hero->getBone("body")->setZOrder(5);
    hero->getBone("leg")->setVisible(false);
    step(1);
    EXPECT_EQ((std::vector<std::string>{"arm.png", "body.png"}), g_drawn);
    g_drawn.clear();
    hero->getBone("body")->setVisible(false);  // its child bones go with it
    hero->getBone("leg")->setVisible(true);
    step(1);
    EXPECT_EQ((std::vector<std::string>{"leg.png"}), g_drawn);
    g_drawn.clear();
    hero->setVisible(false);
    step(1);
    EXPECT_TRUE(g_drawn.empty());
    // Hidden bones are still listed: body and the armature itself are invisible here, yet there
    // are three entries. By z they are leg 1, arm 2 and body 5.
    std::vector<CCBone*> order = hero->getBonesInDrawOrder();
    ASSERT_EQ(3u, order.size());
    EXPECT_EQ("leg", order[0]->getName());
}

// In scene units body covers 105 to 115 by 100 to 110, arm starts at 100 + 5 + 20 = 125 and 100 +
// 30 = 130, and leg covers 90 to 100 both ways. Together that is 90, 90 to 135, 140.
TEST_F(ArmatureNodeTest, CascadeBoundingBoxFollowsTheBones) {
    NotingFactory factory;  // 10 x 10 displays
    CCArmatureDisplayFactory::setSharedFactory(&factory);
    CCArmature* hero = CCArmature::create("hero");
    scene->addChild(hero);
    hero->setPosition(100, 100);
    hero->getBone("body")->setPosition(5, 0);
    hero->getBone("arm")->setPosition(20, 30);  // relative to body
    hero->getBone("leg")->setPosition(-10, -10);
    CCRect box = hero->getCascadeBoundingBox(true);
    EXPECT_FLOAT_EQ(90, box.getMinX());
    EXPECT_FLOAT_EQ(90, box.getMinY());
    EXPECT_FLOAT_EQ(135, box.getMaxX());
    EXPECT_FLOAT_EQ(140, box.getMaxY());
    hero->getBone("arm")->setVisible(false);
    box = hero->getCascadeBoundingBox(false);
    // Without the arm the right edge is body's: 100 + 5 + 10 = 115. Hidden bones do not count
    // towards the box.
    EXPECT_FLOAT_EQ(115, box.getMaxX());
}

TEST_F(ArmatureNodeTest, BlendFunctionAndShaderProgram) {
    CCArmature* hero = CCArmature::create("hero");
    EXPECT_EQ(std::string(kCCShader_PositionTextureColor), hero->getShaderProgramName());
    EXPECT_TRUE(hero->setShaderProgramName(kCCShader_PositionColor));
    EXPECT_EQ(std::string(kCCShader_PositionColor), hero->getShaderProgramName());
    EXPECT_FALSE(hero->setShaderProgramName("NoSuchShader"));
    // A name that is not known returns false and leaves the program set before in place.
    EXPECT_EQ(std::string(kCCShader_PositionColor), hero->getShaderProgramName());

    ccBlendFunc additive = ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE);
    hero->setBlendFunc(additive);
    EXPECT_EQ(additive, hero->getBlendFunc());
    CCBone* arm = hero->getBone("arm");
    EXPECT_EQ(additive, arm->getBlendFunc());
    // Display 1 is not the one shown, so the blend function must reach the whole list and not just
    // the visible node.
    EXPECT_EQ(additive, dynamic_cast<CCBlendProtocol*>(arm->getDisplayNodeAt(1))->getBlendFunc());
    // Skins added later take the bone's blend function too.
    ASSERT_TRUE(arm->addSkinFromSpriteFrame("late.png", -1));
    EXPECT_EQ(additive, dynamic_cast<CCBlendProtocol*>(arm->getDisplayNodeAt(2))->getBlendFunc());
    ccBlendFunc normal = kCCBlendFuncAlpha();
    // Setting it on one bone overrides that bone alone; the value does not travel up to the
    // armature.
    hero->getBone("leg")->setBlendFunc(normal);
    EXPECT_EQ(normal, hero->getBone("leg")->getBlendFunc());
    EXPECT_EQ(additive, hero->getBlendFunc());
}

// An armature kind that claims every touch, as the game's armature does.
class TouchArmature : public CCArmature {
public:
    // Needed because CCArmature::create is static and would make a plain CCArmature. The result of
    // init goes along with the object, so a failed init can be told from a good one.
    static TouchArmature* create(const char* name) {
        TouchArmature* a = new TouchArmature();
        return autoreleasedIf(a, a->init(name));
    }
    // Returning true claims the touch; for a targeted delegate that is the condition for getting
    // its later phases, here the end.
    bool ccTouchBegan(CCTouch*, CCEvent*) override {
        phases.push_back("began");
        return true;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { phases.push_back("ended"); }
    std::vector<std::string> phases;
};

// Touch handling may be switched on before the node is in the scene. It is registered with the
// dispatcher once the node is added to the running scene, and taken out again when the node is
// removed.
TEST_F(ArmatureNodeTest, TakesTargetedTouchesLikeAnyNode) {
    TouchArmature* a = TouchArmature::create("hero");
    ASSERT_NE(nullptr, a);
    a->setTouchEnabled(true);
    CCTouchDispatcher* touches = director->getTouchDispatcher();
    EXPECT_FALSE(touches->isTargetedDelegate(a));  // not running yet
    scene->addChild(a);
    EXPECT_TRUE(touches->isTargetedDelegate(a));
    touches->injectTouch(CCTOUCHBEGAN, 1, 10, 10);
    touches->injectTouch(CCTOUCHENDED, 1, 10, 10);
    EXPECT_EQ((std::vector<std::string>{"began", "ended"}), a->phases);
    a->removeFromParent();
    EXPECT_FALSE(touches->isRegistered(a));
}

}  // namespace
