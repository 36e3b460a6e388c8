// The timeline classes seen from Lua through the real host: the manager
// extension, its action objects and their engine bases.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "core/ui/ActionManagerEx.h"
#include "engine/director/CCDirector.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCScene.h"
#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

// The animation is read from C++ and then driven from Lua, while the widget's position shows in
// C++ whether the script's calls took effect. The host returns a script error as text, so an empty
// string means that the chunk ran through.
TEST(TimelineScriptTest, ScriptsPlayStopAndLookUpAnimations) {
    ScriptHost host({{"scripts/main.lua", "got = {}\n"}});
    engine::CCScene* scene = engine::CCScene::create();
    engine::CCDirector::sharedDirector()->runWithScene(scene);
    engine::Widget* root = engine::Widget::create();
    engine::Widget* mover = engine::Widget::create();
    mover->setActionTag(1);
    root->addChild(mover);
    scene->addChild(root);
    rapidjson::Document d;
    d.Parse(R"({"actionlist": [{"name": "open", "unittime": 0.1, "actionnodelist": [{"ActionTag": 1,
        "actionframelist": [{"frameid": 0, "positionx": 0}, {"frameid": 10, "positionx": 100}]}]}]})");
    ActionManagerEx::getInstance()->initWithDictionary("ui/bag.json", d, root);

    // An unknown animation gives nil on lookup and no error on play. The rawequal check demands
    // that both ways to the manager yield the same Lua value, not merely two wrappers of one
    // object.
    ASSERT_EQ("", host.run(R"(
        m = ActionManagerEx:getInstance()
        o = m:getActionObjectExByName("bag.json", "open")
        kinds = tolua.type(m) .. ' ' .. tolua.type(o)
        same = rawequal(ActionManager:shareManager(), m)
        missing = tostring(m:getActionObjectExByName("bag.json", "shut"))
        m:playActionByName("ui\\bag.json", "open")
        m:playActionByName("bag.json", "shut")
        playing = tostring(o:isPlaying()) .. ' ' .. o:getName() .. ' ' .. kAnimationFinish
    )"));
    EXPECT_EQ("ActionManagerEx ActionObjectEx", host.eval("kinds"));
    EXPECT_EQ("true", host.eval("same"));
    EXPECT_EQ("nil", host.eval("missing"));
    EXPECT_EQ("true open 1", host.eval("playing"));
    host.step(30);
    ASSERT_EQ("", host.run("o:pause()"));
    float x = mover->getPosition().x;
    EXPECT_LT(0, x);
    host.step(30);
    EXPECT_EQ(x, mover->getPosition().x);
    // The move was halted partway. Reaching 100 after 60 more steps fits a full new run from frame
    // 0.
    ASSERT_EQ("", host.run("o:stop() o:clearFrameCallback() o:play()"));
    host.step(60);
    EXPECT_EQ(100, mover->getPosition().x);
    ASSERT_EQ("", host.run("m:removeActionByName('bag.json') gone = tostring(m:getActionObjectExByName('bag.json', 'open'))"));
    EXPECT_EQ("nil", host.eval("gone"));
    // A call with bad arguments must come back as an error text that names the function.
    std::string err = host.run("ActionManagerEx:getInstance():playActionByName(5)");
    EXPECT_NE(std::string::npos, err.find("error in function 'playActionByName'")) << err;
}
