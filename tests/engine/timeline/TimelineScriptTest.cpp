// The engine's timeline bindings from a Lua chunk through the real host.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "engine/director/CCDirector.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCScene.h"
#include "engine/timeline/ActionManager.h"
#include "tests/support/ScriptHost.h"

// Registers a one-node animation from C++, then plays, seeks, stops and releases it from Lua,
// checking both the values the scripts read and the widget's rotation. The widget needs its tag 3
// before initWithDictionary runs, because the node is matched to it during that read. Chunks leave
// their results in Lua globals, which eval returns as text.
TEST(TimelineScriptTest, ScriptsPlayAnimationsByFileAndName) {
    vorn_test::ScriptHost host({{"scripts/main.lua", "got = {}\n"}});
    engine::CCScene* scene = engine::CCScene::create();
    engine::CCDirector::sharedDirector()->runWithScene(scene);
    engine::Widget* root = engine::Widget::create();
    root->setActionTag(3);
    scene->addChild(root);
    rapidjson::Document d;
    d.Parse(R"({"actionlist": [{"name": "spin", "unittime": 0.25, "actionnodelist": [{"ActionTag": 3,
        "actionframelist": [{"frameid": 0, "rotation": 0}, {"frameid": 4, "rotation": 90}]}]}]})");
    engine::ActionManager::shareManager()->initWithDictionary("ui/panel.json", d, root);

    // An empty result from run means that the chunk raised no error. The total time read here is 4
    // × 0.25 = 1 s.
    ASSERT_EQ("", host.run(R"(
        m = ActionManager:shareManager()
        o = m:getActionByName("panel.json", "spin")
        info = tolua.type(o) .. ' ' .. o:getName() .. ' ' .. o:getUnitTime() .. ' ' .. o:getLastFrameIndex()
            .. ' ' .. o:getTotalTime() .. ' ' .. tostring(o:getLoop())
        played = m:playActionByName("ui\\panel.json", "spin", CCCallFunc:create(function() got[#got + 1] = 'end' end))
        same = rawequal(played, o)
        unknown = tostring(m:playActionByName("panel.json", "nope"))
    )"));
    EXPECT_EQ("ActionObject spin 0.25 4 1 false", host.eval("info"));
    EXPECT_EQ("true", host.eval("same"));
    EXPECT_EQ("nil", host.eval("unknown"));
    // One second ends the animation, so the rotation is at 90 and the callback has run exactly
    // once.
    host.step(60);
    EXPECT_EQ(90, root->getRotation());
    EXPECT_EQ("end", host.eval("table.concat(got, ',')"));
    // Seeking needs no step: 0.5 / 0.25 is frame 2 of 4, half of the way to 90, hence 45.
    ASSERT_EQ("", host.run("o:updateToFrameByTime(0.5) r = o:getCurrentTime()"));
    EXPECT_EQ(45, root->getRotation());
    EXPECT_EQ("0.5", host.eval("r"));
    ASSERT_EQ("", host.run("o:setLoop(true) o:play() p = tostring(o:isPlaying()) o:stop() s = tostring(o:isPlaying())"));
    EXPECT_EQ("true false", host.eval("p .. ' ' .. s"));
    ASSERT_EQ("", host.run("m:releaseActions() gone = tostring(m:getActionByName('panel.json', 'spin'))"));
    EXPECT_EQ("nil", host.eval("gone"));
    // Bad arguments come back as an error text that names the function.
    std::string err = host.run("ActionManager:shareManager():getActionByName(1)");
    EXPECT_NE(std::string::npos, err.find("error in function 'getActionByName'")) << err;
}
