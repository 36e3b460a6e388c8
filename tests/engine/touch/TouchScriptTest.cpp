// Played touch scripts (the host's --touch): parsing and frame timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCTouch.h"
#include "engine/director/TouchScript.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Each step reads phase:id:x,y@frame; semicolons separate steps, and spaces around a step or a
// final semicolon do no harm. The three written steps give four: tap:2:5,6@40 becomes began at 40
// and ended at 41.
TEST(TouchScriptParseTest, StepsAndErrors) {
    std::vector<TouchScript::Step> steps;
    std::string error;
    ASSERT_TRUE(TouchScript::parse(" moved:1:120,200@31; began:1:100.5,200@30 ;tap:2:5,6@40;", steps, &error))
        << error;
    ASSERT_EQ(4u, steps.size());
    EXPECT_EQ(CCTOUCHBEGAN, steps[0].phase);  // sorted by frame
    EXPECT_EQ(100.5f, steps[0].x);
    EXPECT_EQ(30u, steps[0].frame);
    EXPECT_EQ(CCTOUCHMOVED, steps[1].phase);
    EXPECT_EQ(CCTOUCHBEGAN, steps[2].phase);
    EXPECT_EQ(CCTOUCHENDED, steps[3].phase);
    EXPECT_EQ(41u, steps[3].frame);
    EXPECT_EQ(2, steps[3].id);

    // One broken rule each: unknown phase, missing y, no frame, id not a number, frame 0,
    // fractional frame, x not a number, negative frame.
    const char* bad[] = {"press:1:1,1@1", "began:1:1@1", "began:1:1,1", "began:x:1,1@1", "began:1:1,1@0",
                         "began:1:1,1@2.5", "began:1:nan,1@3", "ended:1:1,1@-4"};
    for (const char* text : bad) {
        std::vector<TouchScript::Step> none;
        EXPECT_FALSE(TouchScript::parse(text, none, &error)) << text;
        EXPECT_NE(std::string::npos, error.find("bad touch step")) << text;
        EXPECT_TRUE(none.empty()) << text;
    }
}

class Recorder : public CCLayer {
public:
    bool ccTouchBegan(CCTouch* t, CCEvent*) override {
        // The total frame count goes into the entry, so the test can check when a step arrived as
        // well as its order.
        seen.push_back("began@" + std::to_string(CCDirector::sharedDirector()->getTotalFrames()) + ":" +
                       std::to_string(static_cast<int>(t->getLocation().x)));
        return true;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override {
        seen.push_back("ended@" + std::to_string(CCDirector::sharedDirector()->getTotalFrames()));
    }
    std::vector<std::string> seen;
};

class TouchScriptPlayTest : public vorn_test::SceneFixture {};

TEST_F(TouchScriptPlayTest, StepsAreInjectedAtTheStartOfTheirFrame) {
    Recorder* layer = new Recorder();
    layer->init();
    layer->setTouchMode(kCCTouchesOneByOne);
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    layer->release();
    // Frames may have run before this point, so expected numbers are taken relative to it.
    unsigned int base = director->getTotalFrames();

    std::vector<TouchScript::Step> steps;
    ASSERT_TRUE(TouchScript::parse("tap:1:10,10@3; began:2:77,0@5; ended:2:77,0@5", steps, nullptr));
    for (TouchScript::Step& s : steps) s.frame += base;  // frames count from the director's start
    TouchScript::install(steps);
    EXPECT_EQ(4u, TouchScript::pending());
    // The last step is due at base + 5, so six frames also cover one after the script has run out.
    step(6);
    auto at = [base](unsigned int frame) { return std::to_string(base + frame); };
    // began and ended for touch 2 share frame 5 and must arrive in written order.
    EXPECT_EQ((std::vector<std::string>{"began@" + at(3) + ":10", "ended@" + at(4), "began@" + at(5) + ":77",
                                        "ended@" + at(5)}),
              layer->seen);
    EXPECT_EQ(0u, TouchScript::pending());
    EXPECT_FALSE(director->hasFrameStartHook("vorn.touchScript"));

    // Installed again so that a hook exists for uninstall() to take away before the next frame
    // runs.
    TouchScript::install(steps);
    TouchScript::uninstall();
    EXPECT_FALSE(director->hasFrameStartHook("vorn.touchScript"));
}

}  // namespace
