// The engine's texture, sprite and label bindings (engine_textures.pkg) and
// the director's screenshot, through the installed Lua engine.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/platform/CCImage.h"
#include "engine/script/LuaEngine.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/script/ScriptTestSupport.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Runs Lua scripts against the installed engine and compares what they leave in globals with the
// expected values. Setup resets the engine, gives the director a 960 by 640 view and installs the
// default LuaEngine, whose stack the ScriptRunner helpers then use. The image files and the global
// `dir` have to be in place before a script starts. Tests read results through global() or eval(),
// and call step() first where the outcome depends on frames having run.
class TextureBindingsTest : public ::testing::Test, protected ScriptRunner {
protected:
    void SetUp() override {
        vorn_test::resetEngineState();
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
        LuaEngine* engine = LuaEngine::defaultEngine();
        ScriptEngineManager::sharedManager()->setScriptEngine(engine);
        // The stack is borrowed from the engine, so this fixture never deletes it, unlike
        // LuaStackTestBase.
        stack = engine->getLuaStack();
        L = stack->getLuaState();
        // A 20×10 red image, and an atlas of two 10×10 frames.
        std::vector<unsigned char> px(20 * 10 * 4);
        // Each pixel takes four bytes. Only red and alpha are written, since the vector starts
        // zeroed and leaves green and blue at 0.
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;
        png = dir.write("red.png", vorn_test::encodePng8(20, 10, 4, px.data()));
        dir.write("ui.png", vorn_test::encodePng8(20, 10, 4, px.data()));
        // The plist shares its base name with ui.png, which is how the frame cache finds the
        // texture.
        dir.write("ui.plist", vorn_test::atlas2(vorn_test::frame2("a.png", 0, 0, 10, 10) +
                                                vorn_test::frame2("b.png", 10, 0, 10, 10)));
        lua_pushstring(L, dir.path().c_str());
        lua_setglobal(L, "dir");
    }
    void TearDown() override { vorn_test::resetEngineState(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) CCDirector::sharedDirector()->stepFrame(1 / 60.f);
    }
    vorn_test::TempDir dir;
    std::string png;
};

// Whatever the test reads back must be a Lua global: errorOf() wraps the script in a function, so
// its locals are gone once it returns.
TEST_F(TextureBindingsTest, SpritesFramesAndTheTextureCache) {
    run(R"(
        scene = CCScene:create()
        CCDirector:sharedDirector():runWithScene(scene)
        local s = CCSprite:create(dir .. '/red.png')
        scene:addChild(s)
        size = s:getContentSize().width .. 'x' .. s:getContentSize().height
        tex = s:getTexture():getPixelsWide() .. ',' .. s:getTexture():getStringForFormat()
        CCSpriteFrameCache:sharedSpriteFrameCache():addSpriteFramesWithFile(dir .. '/ui.plist')
        local f = CCSprite:createWithSpriteFrameName('b.png')
        frameRect = f:getTextureRect().origin.x .. ',' .. f:getTextureRect().size.width
        f:setFlipX(true)
        flipped = tostring(f:isFlipX())
        missing = tostring(CCSprite:create(dir .. '/none.png'))
        local nine = CCScale9Sprite:createWithSpriteFrameName('a.png', CCRect(2, 2, 6, 6))
        nine:setPreferredSize(CCSize(100, 40))
        nineSize = nine:getContentSize().width .. 'x' .. nine:getContentSize().height
        cached = CCTextureCache:sharedTextureCache():count()
    )");
    EXPECT_EQ("20x10", global("size"));
    EXPECT_EQ("20,RGBA8888", global("tex"));
    EXPECT_EQ("10,10", global("frameRect"));
    EXPECT_EQ("true", global("flipped"));
    EXPECT_EQ("nil", global("missing"));
    EXPECT_EQ("100x40", global("nineSize"));
    // The two are red.png and ui.png. Both frame sprites share ui.png, and the failed none.png
    // leaves no entry.
    EXPECT_EQ("2", global("cached"));
}

TEST_F(TextureBindingsTest, BackgroundLoadsCallTheScriptOnceWithTextureAndPath) {
    run(R"(
        calls = {}
        local cache = CCTextureCache:sharedTextureCache()
        cache:addImageAsync(dir .. '/red.png', function(t, path)
            calls[#calls + 1] = (t and t:getPixelsHigh() or 'nil') .. '@' .. path:match('[^/]+$')
        end)
        cache:addImageAsync(dir .. '/none.png', function(t, path)
            calls[#calls + 1] = tostring(t) .. '@' .. path:match('[^/]+$')
        end)
    )");
    // Decodes must have finished and frames must have run before `calls` is read. The joined
    // string then checks three things at once: one call per request, the order of the requests,
    // and a nil texture for the file that does not exist.
    ASSERT_TRUE(CCTextureCache::sharedTextureCache()->waitForPendingDecodes());
    step(2);
    EXPECT_EQ("10@red.png;nil@none.png", eval("table.concat(calls, ';')"));
}

TEST_F(TextureBindingsTest, LabelsMeasureAndScriptsSaveScreenshots) {
    run(R"(
        scene = CCScene:create()
        CCDirector:sharedDirector():runWithScene(scene)
        label = CCLabelTTF:create('Hello', '', 24)
        label:setPosition(480, 320)
        label:setColor(ccc3(0, 255, 0))
        scene:addChild(label)
        width = label:getContentSize().width
        label:setString('Hello\nworld')
        lines = label:getLineCount()
        bm = tostring(CCLabelBMFont:create('x', dir .. '/none.fnt'))
        ok = CCDirector:sharedDirector():saveScreenshot(dir .. '/shot.png')
        bad = CCDirector:sharedDirector():saveScreenshot(dir .. '/no/such/dir/shot.png')
    )");
    EXPECT_NEAR(std::stod(global("width")), 62, 1);  // FreeType's advances of "Hello" at 24
    EXPECT_EQ("2", global("lines"));
    EXPECT_EQ("nil", global("bm"));
    // The script got this result before any frame was stepped, so true means the request was
    // accepted, not that the file exists yet. A directory that does not exist is refused at once.
    EXPECT_EQ("true", eval("ok"));
    EXPECT_EQ("false", eval("bad"));
    step(2);  // the frame is drawn, and written when the next one starts
    CCImage* image = new CCImage();
    ASSERT_TRUE(image->initWithImageFile(dir.path() + "/shot.png"));
    EXPECT_EQ(960, image->getWidth());
    // The label's green ink is in the picture.
    bool green = false;
    const unsigned char* p = image->getData();
    // The scan stops at the first strongly green pixel. The thresholds leave room for values that
    // are not exactly (0, 255, 0).
    for (int i = 0; i < 960 * 640 && !green; ++i)
        green = p[4 * i + 1] > 200 && p[4 * i] < 50 && p[4 * i + 2] < 50;
    EXPECT_TRUE(green);
    image->release();
}

}  // namespace

namespace {

TEST_F(TextureBindingsTest, ArmaturesPlayFromScripts) {
    std::string file = dir.write("hero.json", vorn_test::heroJson());
    lua_pushstring(L, file.c_str());
    lua_setglobal(L, "heroFile");
    run(R"(
        scene = CCScene:create()
        CCDirector:sharedDirector():runWithScene(scene)
        loaded = CCArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo(heroFile)
        hero = CCArmature:create('hero')
        scene:addChild(hero)
        anim = hero:getAnimation()
        played = anim:play('walk')
        unknown = anim:play('fly')
        bones = hero:getBone('arm'):getDisplayCount() .. ',' .. hero:getBone('arm'):getParentBone():getName()
        constants = START .. COMPLETE .. LOOP_COMPLETE
    )");
    EXPECT_EQ("true", eval("loaded"));
    EXPECT_EQ("true", eval("played"));
    EXPECT_EQ("false", eval("unknown"));
    EXPECT_EQ("2,body", global("bones"));
    // The script joins the three event constants, so "012" fixes START at 0, COMPLETE at 1 and
    // LOOP_COMPLETE at 2.
    EXPECT_EQ("012", global("constants"));
    step(3);
    // The refused play('fly') came after play('walk') and must not have disturbed it.
    EXPECT_EQ("walk", eval("anim:getCurrentMovementID()"));
    EXPECT_EQ("true", eval("anim:isPlaying()"));
    // rawequal() ignores metamethods, so getArmature() must hand back the very same Lua object as
    // `hero`, not a second wrapper around it.
    EXPECT_EQ("true", eval("rawequal(anim:getArmature(), hero)"));
    run("anim:play('die')");
    // Ten frames of 1/60 s are about 0.17 s, enough for 'die' to reach its end.
    step(10);
    EXPECT_EQ("true", eval("anim:isComplete()"));
    EXPECT_EQ("nil", eval("CCArmature:create('nobody')"));
}

}  // namespace
