// The edit box and the input-method stand-in seen from Lua, through the real
// host: a script types into a box and hears its events.
#include <gtest/gtest.h>

#include "engine/director/CCIMEDispatcher.h"
#include "engine/editbox/CCEditBoxIME.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

// The globals set by the script stay in the host, so the later eval calls read results that were
// captured at each step.
TEST(EditBoxScriptTest, AScriptTypesThroughTheStandInAndHearsEveryStep) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    ASSERT_EQ("", host.run(R"(
        box = CCEditBox:create(CCSize(200, 40), CCScale9Sprite:create())
        scene:addChild(box)
        got = {}
        box:registerScriptEditBoxHandler(function(event, b)
            got[#got + 1] = event .. ':' .. tostring(b == box) .. ':' .. b:getText()
        end)
        box:setMaxLength(3)
        box:setInputFlag(kEditBoxInputFlagPassword)
        box:setReturnType(kKeyboardReturnTypeSend)
        local ime = CCEditBoxIME:sharedIME()
        opened = box:touchDownAction()
        attached = ime:getAttachedEditBox() == box
        ime:insertText("abcd")
        shown = box:getDisplayedText()
        ime:pressReturn()
        after = tostring(ime:getAttachedEditBox())
        kinds = kEditBoxInputFlagPassword .. ' ' .. kKeyboardReturnTypeSend .. ' ' .. box:getReturnType()
    )"));
    EXPECT_EQ("true true", host.eval("tostring(opened) .. ' ' .. tostring(attached)"));
    // Each entry is event, whether the handler got the same box object, and the text at that
    // moment. "abcd" is cut to "abc" by the maximum of 3, and "began" still sees an empty text.
    EXPECT_EQ("began:true:,changed:true:abc,return:true:abc,ended:true:abc", host.eval("table.concat(got, ',')"));
    EXPECT_EQ("***", host.eval("shown"));
    EXPECT_EQ("nil", host.eval("after"));
    // The password flag is 0 and the send type is 2; the last number is the type read back from
    // the box.
    EXPECT_EQ("0 2 2", host.eval("kinds"));
    // A number is not a function, so the call fails, and run() returns the error text, which names
    // the method.
    std::string err = host.run("box:registerScriptEditBoxHandler(5)");
    EXPECT_NE(std::string::npos, err.find("error in function 'registerScriptEditBoxHandler'")) << err;
    EXPECT_FALSE(engine::CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

}  // namespace
