// The widget kinds as scripts see them, through the real application host:
// creation, a button tap with its title and cool-down, check-box, slider and
// text-field listeners with (sender, kind), and the loading bar's percent.
#include <gtest/gtest.h>

#include <vector>

#include "engine/script/ScriptHandlerRef.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

// Fills each channel with 255, an opaque white image. The script tests look at sizes and events,
// not at pixels, so one colour is enough.
std::string kindsScriptPng(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4, 255);
    return vorn_test::encodePng8(w, h, 4, px.data());
}

TEST(GuiKindsScriptTest, KindsTakeTapsAndTellScriptListeners) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()},
                                {"img.png", kindsScriptPng(40, 20)},
                                {"bar.png", kindsScriptPng(100, 10)}});
    // run() hands back the error text, so an empty string means the script reached its end. The
    // widgets are globals because the later eval() calls read them, while the dispatcher is local
    // as it is needed here alone. All touches are injected in one go, with no frame between them.
    ASSERT_EQ("", host.run(R"(
        seen = {}
        group = TouchGroup:create()
        scene:addChild(group)
        button = Button:create('img.png')
        button:setName('ok')
        button:setTitleText('Go')
        button:setTitleColor(ccc3(0, 255, 0))
        button:setPosition(ccp(100, 100))
        group:addWidget(button)
        button:addClickEventListener(function(sender)
            if sender:isCooling() then seen[#seen + 1] = 'cooling' return end
            sender:startCooling()
            seen[#seen + 1] = 'click:' .. sender:getTitleText() .. ':' .. tostring(rawequal(sender, button))
        end)
        box = CheckBox:create()
        box:loadTextures('img.png', '', 'img.png', '', '')
        box:setPosition(ccp(300, 100))
        group:addWidget(box)
        box:addEventListenerCheckBox(function(sender, kind)
            seen[#seen + 1] = 'box:' .. kind .. ':' .. tostring(sender:getSelectedState())
        end)
        slider = Slider:create()
        slider:loadBarTexture('bar.png')
        slider:setPosition(ccp(500, 100))
        group:addWidget(slider)
        slider:addEventListenerSlider(function(sender, kind) seen[#seen + 1] = 'slider:' .. kind .. ':' .. sender:getPercent() end)
        field = TextField:create()
        field:setMaxLengthEnabled(true)
        field:setMaxLength(2)
        field:setPasswordEnabled(true)
        field:addEventListenerTextField(function(sender, kind) seen[#seen + 1] = 'field:' .. kind end)
        bar = LoadingBar:create()
        bar:loadTexture('bar.png')
        bar:setDirection(LoadingBarTypeRight)
        bar:setPercent(30)
        local d = CCDirector:sharedDirector():getTouchDispatcher()
        d:injectTouch(CCTOUCHBEGAN, 1, 100, 100)
        d:injectTouch(CCTOUCHENDED, 1, 100, 100)
        d:injectTouch(CCTOUCHBEGAN, 1, 100, 100)
        d:injectTouch(CCTOUCHENDED, 1, 100, 100)
        d:injectTouch(CCTOUCHBEGAN, 1, 300, 100)
        d:injectTouch(CCTOUCHENDED, 1, 300, 100)
        d:injectTouch(CCTOUCHBEGAN, 1, 475, 100)
        d:injectTouch(CCTOUCHENDED, 1, 475, 100)
        field:attachWithIME()
        field:insertText('abc')
        field:detachWithIME()
    )"));
    // The second button tap finds the zero-length cool-down still on, as no frame has passed. The
    // box reports kind 0 with its new state already set. The slider's bar covers 450..550, so a
    // touch at 475 is 25 %. The field sends 0 on attaching, 2 for the inserted text and 1 on
    // detaching. The "true" after "Go" shows that the sender is the very same Lua object as
    // button.
    EXPECT_EQ("click:Go:true cooling box:0:true slider:0:25 field:0 field:2 field:1",
              host.eval("table.concat(seen, ' ')"));
    // The maximum length of 2 cuts "abc" to "ab". Password mode does not change what the getter
    // returns: the text comes back readable.
    EXPECT_EQ("ab 2 true", host.eval("field:getStringValue() .. ' ' .. field:getStringLength() .. ' ' .. "
                                     "tostring(field:isPasswordEnabled())"));
    // The total length is the full width of the image, 100, and not the 30 that the percent leaves
    // visible.
    EXPECT_EQ("30 1 100", host.eval("bar:getPercent() .. ' ' .. bar:getDirection() .. ' ' .. bar:getTotalLength()"));
    EXPECT_EQ("Button CheckBox Slider TextField LoadingBar",
              host.eval("button:getDescription() .. ' ' .. box:getDescription() .. ' ' .. slider:getDescription() "
                        ".. ' ' .. field:getDescription() .. ' ' .. bar:getDescription()"));
    EXPECT_EQ("Go 255", host.eval("button:getTitleRenderer():getString() .. ' ' .. button:getTitleColor().g"));
    // One frame is enough to end a cool-down without a cool time.
    host.step(1);
    EXPECT_EQ("false", host.eval("tostring(button:isCooling())"));
}

TEST(GuiKindsScriptTest, SecondListenerOfAFamilyReplacesAndReleasesTheFirst) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The widgets have no parent, so the scripts retain them to keep them alive between the run()
    // calls. The matching release() calls come at the end.
    ASSERT_EQ("", host.run("box = CheckBox:create() box:retain() slider = Slider:create() slider:retain() "
                           "field = TextField:create() field:retain()"));
    // The baseline is taken after the widgets exist and before they have listeners, so the
    // differences below count listeners alone.
    int before = engine::ScriptHandlerRef::count(host.L());
    ASSERT_EQ("", host.run("box:addEventListenerCheckBox(function() end) slider:addEventListenerSlider(function() end) "
                           "field:addEventListenerTextField(function() end)"));
    EXPECT_EQ(before + 3, engine::ScriptHandlerRef::count(host.L()));
    ASSERT_EQ("", host.run("box:addEventListenerCheckBox(function() end) slider:addEventListenerSlider(function() end) "
                           "field:addEventListenerTextField(function() end)"));
    // Still three more than the baseline. If the replaced handlers were kept, it would be six.
    EXPECT_EQ(before + 3, engine::ScriptHandlerRef::count(host.L()));
    ASSERT_EQ("", host.run("box:release() slider:release() field:release() box, slider, field = nil, nil, nil"));
    // Gives the released widgets two frames to go away. Their handlers must go with them, which
    // brings the count back to the baseline.
    host.step(2);
    EXPECT_EQ(before, engine::ScriptHandlerRef::count(host.L()));
}

TEST(GuiKindsScriptTest, LabelsAndImagesFromScripts) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()},
                                {"img.png", kindsScriptPng(40, 20)}});
    ASSERT_EQ("", host.run(R"(
        image = ImageView:create('img.png')
        image:setScale9Enabled(true)
        image:setSize(CCSizeMake(80, 60))
        label = Label:create()
        label:setText('hi')
        label:setFontSize(24)
        label:enableStroke(ccc3(0, 0, 0), 2)
        atlas = LabelAtlas:create()
        atlas:setProperty('123', 'img.png', 10, 20, '0')
        bm = LabelBMFont:create()
        bm:setText('x')
        copy = label:clone()
    )"));
    // The size set in nine-slice mode wins over the image's own 40 x 20.
    EXPECT_EQ("80 60", host.eval("image:getSize().width .. ' ' .. image:getSize().height"));
    // The atlas width comes from its characters, not from the image: three digits of width 10 make
    // 30.
    EXPECT_EQ("hi true 30", host.eval("label:getStringValue() .. ' ' .. tostring(label:isStrokeEnabled()) .. ' ' .. "
                                      "atlas:getSize().width"));
    EXPECT_EQ("hi Label", host.eval("copy:getDescription() == 'Label' and 'hi Label' or 'wrong'"));
    // The bitmap-font label was given no font file and still returns the text it was set to.
    EXPECT_EQ("123 x", host.eval("atlas:getStringValue() .. ' ' .. bm:getStringValue()"));
}

}  // namespace
