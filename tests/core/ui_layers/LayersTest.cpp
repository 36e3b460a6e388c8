// Screen layers from Lua through the real host: layouts read into layers,
// handlers by widget name, check-box groups, centring and stretching, modal
// and normal touch rules, asynchronous progress, the shared-layer holder.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <climits>
#include <string>

#include "core/ui/CCSLayerBase.h"
#include "core/ui/CCSModelLayer.h"
#include "core/ui/CCSSharedLayer.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// A 400×300 panel with a button "ok" at (100, 100) 80×40, three check boxes
// "a", "b", "c" and a label "title"; a second button also named "ok".
const char* kPanelLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 400, "height": 300},
  "children": [
   {"classname": "Button", "options": {"name": "ok", "x": 100, "y": 100, "width": 80, "height": 40,
     "touchAble": true, "ignoreSize": false}},
   {"classname": "Button", "options": {"name": "ok", "x": 300, "y": 100, "width": 80, "height": 40,
     "touchAble": true, "ignoreSize": false}},
   {"classname": "CheckBox", "options": {"name": "a", "x": 50, "y": 250, "width": 20, "height": 20, "touchAble": true, "ignoreSize": false}},
   {"classname": "CheckBox", "options": {"name": "b", "x": 100, "y": 250, "width": 20, "height": 20, "touchAble": true, "ignoreSize": false}},
   {"classname": "CheckBox", "options": {"name": "c", "x": 150, "y": 250, "width": 20, "height": 20, "touchAble": true, "ignoreSize": false}},
   {"classname": "Label", "options": {"name": "title", "text": "Bag", "x": 200, "y": 280}},
   {"classname": "Panel", "options": {"name": "stretch", "width": 50, "height": 50, "anchorPointX": 0.5, "anchorPointY": 0.5}}
  ]}
})";

// The running scene comes first, then an empty log table for the Lua handlers to append to, then
// extra, which can therefore use both. Tests compare log joined with '|', so the order of the
// calls is checked as well as their number.
std::string mainScript(const std::string& extra = "") {
    return std::string(vorn_test::runningSceneMain()) + "log = {}\n" + extra;
}

// Both touches go straight into the dispatcher at one point and under one id, so began and ended
// form one touch that never moves. No frame passes in between. The tests aim at widget centres:
// the first "ok" has x 100 and width 80, y 100 and height 40, so its centre is (100 + 40, 100 +
// 20) = (140, 120).
void tap(float x, float y, int id = 1) {
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, id, x, y);
    d->injectTouch(CCTOUCHENDED, id, x, y);
}

// Gives the native object behind a Lua global. The cast is not checked at run time, so T must be
// the type the script really stored. The pointer is borrowed: no reference is taken, and it must
// not be used once the object may have been freed.
template <class T>
T* globalObject(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    T* t = static_cast<T*>(toluaNativePointer(L, -1));
    // Takes off what lua_getglobal pushed, so repeated calls leave the Lua stack as high as they
    // found it.
    lua_pop(L, 1);
    return t;
}

// Registration looks a widget up by name and type, and its result says whether anything matched.
// The layout has two buttons called "ok", and one registration has to serve both.
TEST(LayerBaseTest, HandlersByNameReachEveryWidgetOfThatName) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"ui/main/bag.json", kPanelLayout}});
    // run gives an empty string when the script went through; anything else ends the test here,
    // before later checks can use globals that were never set.
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('ui/main/bag.json')
        scene:addChild(layer)
        r = {}
        r[#r + 1] = tostring(layer ~= nil)
        r[#r + 1] = tostring(layer:registerBtnClickEvent('ok', function(b) log[#log + 1] = 'click ' .. b:getName() end))
        r[#r + 1] = tostring(layer:registerBtnClickEvent('missing', function() end))
        r[#r + 1] = tostring(layer:registerCheckboxEvent('title', function() end))  -- a label, not a box
        r[#r + 1] = tostring(layer:registerWidgetTouchEvent('ok', function(w, k) log[#log + 1] = 'touch ' .. k end))
        -- A handler of 0 (none) keeps the stored one.
        r[#r + 1] = tostring(layer:getButtonByName('ok') ~= nil) .. tostring(layer:getLabelByName('ok'))
        r[#r + 1] = layer:getTextWithLabel('title')
        layer:showTextWithLabel('title', nil)
        r[#r + 1] = '[' .. layer:getTextWithLabel('title') .. ']'
    )"));
    // In order: the layer exists, "ok" is found, "missing" is not, "title" is refused because it
    // is a label, and the touch handler is accepted. "truenil" is the button lookup succeeding,
    // followed by the label lookup of a button's name giving nil. Showing nil as text empties the
    // label, hence "[]".
    EXPECT_EQ("true|true|false|false|true|truenil|Bag|[]", host.eval("table.concat(r, '|')"));
    host.step();
    tap(140, 120);
    host.step();  // the cool-down ends at the next tick
    tap(340, 120);  // the other "ok"
    // Each tap logs three entries: kind 0 for the began touch, kind 2 for the ended one, then the
    // click. The touch handler was registered after the click handler and did not replace it.
    EXPECT_EQ("touch 0|touch 2|click ok|touch 0|touch 2|click ok", host.eval("table.concat(log, '|')"));
}

// A button that is cooling down ignores a further click, and takes clicks again once its cool time
// has passed.
TEST(LayerBaseTest, ACoolingButtonDropsItsClick) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('bag.json')
        scene:addChild(layer)
        layer:getButtonByName('ok'):setCoolTime(1)
        layer:registerBtnClickEvent('ok', function(b) log[#log + 1] = 'click' end)
    )"));
    host.step();
    // The two taps follow each other without a step, so no frame time passes and the second must
    // fall within the cool time of 1.
    tap(140, 120);
    tap(140, 120);  // still cooling
    EXPECT_EQ("1", host.eval("#log"));
    // Enough frames to outlast the cool time, so the next tap counts again and the log grows from
    // 1 to 2.
    host.step(70);
    tap(140, 120);
    EXPECT_EQ("2", host.eval("#log"));
}

// At most one box of a group is selected. Selecting another switches the old one off and reports
// both names, and the selected box is lifted in z-order. Box "a" also has a handler of its own,
// which shows how the two kinds of event are ordered.
TEST(LayerBaseTest, CheckBoxGroupsActAsRadioButtons) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('bag.json')
        scene:addChild(layer)
        layer:registerCheckboxEvent('a', function(box, kind, sel) log[#log + 1] = 'a ' .. kind .. ' ' .. tostring(sel) end)
        r = {}
        r[#r + 1] = layer:addCheckBoxGroupItem(1, 'a')
        r[#r + 1] = layer:addCheckBoxGroupItem(1, 'b')
        r[#r + 1] = layer:addCheckBoxGroupItem(1, 'c')
        r[#r + 1] = layer:addCheckBoxGroupItem(1, 'b')    -- already there: same index
        r[#r + 1] = layer:addCheckBoxGroupItem(1, 'title') -- not a box
        layer:registerCheckBoxGroupEvent(function(g, old, new, box)
            log[#log + 1] = 'group ' .. g .. ' [' .. old .. '] ' .. new .. ' ' .. box:getName()
        end)
    )"));
    // Adding a box gives its index in the group, from 0. Adding "b" a second time gives its
    // existing index 1 and no new entry; a widget that is not a check box gives -1.
    EXPECT_EQ("0|1|2|1|-1", host.eval("table.concat(r, '|')"));
    host.step();
    tap(60, 260);  // a
    tap(110, 260); // b: a goes off
    tap(110, 260); // b again: stays selected, no group event
    // By tap, the box's own handler runs before the group handler. The old name is empty at the
    // first selection, hence "[]". When "b" takes over, "a" is switched off without a call to its
    // own handler, so only the group event tells of it. The third tap adds nothing.
    EXPECT_EQ("a 0 true|group 1 [] a a|group 1 [a] b b", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("b", host.eval("layer:getCheckedItemInGroup(1)"));
    // The selected box sits 10 above where it was; the others where they were.
    EXPECT_EQ("10 0", host.eval("layer:getCheckBoxByName('b'):getZOrder() .. ' ' .. layer:getCheckBoxByName('a'):getZOrder()"));
    // setCheckStatus sends one group event.
    ASSERT_EQ("", host.run("log = {}; layer:setCheckStatus(1, 'a')"));
    // Set from code, the order is the other way round: the group event, with "b" as the old name,
    // comes before the handler of "a".
    EXPECT_EQ("group 1 [b] a a|a 0 true", host.eval("table.concat(log, '|')"));
    ASSERT_EQ("", host.run("log = {}; layer:setCheckStatus(1, 'a'); layer:setCheckStatus(1, 'a')"));
    // Setting the box that is already selected still sends both events at each call. There is no
    // old box to report then, so the old name is empty, and the box's own handler comes first.
    EXPECT_EQ("a 0 true|group 1 [] a a|a 0 true|group 1 [] a a", host.eval("table.concat(log, '|')"));
    // "a" has now been set three times in a row. The lift counts from the box's original z-order;
    // if each call added 10 to the current one, this would be 30.
    EXPECT_EQ("10", host.eval("layer:getCheckBoxByName('a'):getZOrder()"));  // no drift
    ASSERT_EQ("", host.run("layer:removeCheckGroup(1); log = {}"));
    // Box "c" was a member, but with the group gone its tap selects nothing there, and asking for
    // the checked item gives nil.
    tap(160, 260);
    EXPECT_EQ("nil", host.eval("layer:getCheckedItemInGroup(1)"));
}

// Centring works in points or in percent, depending on the root's position type, and can be
// undone. Stretching fits a widget's height between two offsets inside the root.
TEST(LayerBaseTest, CentringAndStretching) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    // A window unlike the 960×640 design size, so centring that used the design size would give
    // (280, 170) and fail.
    CCDirector::sharedDirector()->getOpenGLView()->setFrameSize(800, 600);
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('bag.json')
        scene:addChild(layer)
        layer:showAtCenter(true)
        local root = layer:getRootWidget()
        r = {root:getPositionX() .. ',' .. root:getPositionY()}
        root:setPositionType(1)
        layer:showAtCenter(false)
        layer:showAtCenter(true)
        r[#r + 1] = root:getPositionPercent().x .. ',' .. root:getPositionPercent().y
        root:setPositionType(0)
        layer:showAtCenter(false)
        r[#r + 1] = root:getPositionX() .. ',' .. root:getPositionY()
        layer:adapterWithSize(CCSizeMake(400, 640))
        layer:adapterWidgetHeightWithOffset('stretch', 100, 50)
        local s = layer:getPanelByName('stretch')
        r[#r + 1] = s:getSize().height .. ' ' .. s:getPositionY()
        layer:adapterWidgetHeightWithOffset('stretch', 700, 50)  -- offsets beyond the root
        r[#r + 1] = s:getSize().height
    )"));
    // The root is 400×300, so centred it sits at ((800 - 400) / 2, (600 - 300) / 2) = (200, 150),
    // or in percent 200 / 800 and 150 / 600, both 0.25. With a root height of 640 the stretched
    // panel gets 640 - 100 - 50 = 490. Its anchor is in the middle, so y is 50 + 490 / 2 = 295,
    // which makes the last argument the lower offset. Offsets of 700 and 50 would leave -110, and
    // the height stops at 0.
    EXPECT_EQ("200,150|0.25,0.25|0,0|490 295|0", host.eval("table.concat(r, '|')"));
}

TEST(LayerBaseTest, LayoutNamesAndFailedLoads) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"ui/main/bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('ui/main/bag.json')
        r = {}
        local function name(path) layer:parseForJsonName(path) return layer:getLayoutName() end
        r[#r + 1] = tostring(CCSNormalLayer:create('missing.json'))
        r[#r + 1] = tostring(CCSModelLayer:create('missing.json', ccc4(0, 0, 0, 128)))
    )"));
    // A layout that can't be loaded gives nil for both layer classes, with or without a back
    // colour, and not an empty layer.
    EXPECT_EQ("nil|nil", host.eval("table.concat(r, '|')"));
    // This layer was never added to the scene and the test takes no reference to it, so the
    // pointer is used up before any frame is stepped.
    CCSLayerBase* layer = globalObject<CCSLayerBase>(host.L(), "layer");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ("bag.json", layer->getLayoutName());
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"ui/main/bag.json", "bag.json"}, {"ui\\main\\shop.json", "shop.json"}, {"a/b\\c.json", "c.json"},
                 {"plain.json", "plain.json"}};
    // The name is what follows the last separator, whether slash or backslash, with its extension
    // kept. In the mixed path the backslash comes last, so "c.json" remains; without a separator
    // the whole path is the name. Each call replaces the name before it.
    for (const Case& c : cases) {
        layer->parseForJsonName(c.path);
        EXPECT_EQ(c.name, layer->getLayoutName()) << c.path;
    }
}

// Setting no root or the same root must leave the root and its references as they were, and
// centring must cope with a window of width and height 0.
TEST(LayerBaseTest, RootChangesThatAreNoChangeAndAWindowOfNoSize) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run("layer = CCSNormalLayer:create('bag.json'); scene:addChild(layer)"));
    CCSLayerBase* layer = globalObject<CCSLayerBase>(host.L(), "layer");
    Widget* root = layer->getRootWidget();
    ASSERT_NE(nullptr, root);
    // Capture starts before the two calls, because adding the same root a second time would show
    // only as a logged complaint about its parent.
    LogCapture::start();
    layer->setRootWidget(nullptr);  // ignored
    layer->setRootWidget(root);     // the same root: only placed again
    EXPECT_EQ(root, layer->getRootWidget());
    EXPECT_FALSE(LogCapture::contains("already has a parent"));
    LogCapture::stop();
    // With a count of 1, a single release elsewhere would free the root while the layer still
    // points to it.
    EXPECT_GT(root->retainCount(), 1u);  // still held by the layer and the touch group
    // Centring under a window of no size places the root at the origin.
    CCDirector::sharedDirector()->getOpenGLView()->setFrameSize(0, 0);
    // Moved off the origin first, so that a showAtCenter that did nothing would leave 5 and fail.
    // Plain centring would give (0 - 400) / 2 = -200, so the expected 0 shows that an empty window
    // is handled as a case of its own.
    root->setPosition(CCPoint(5, 5));
    layer->showAtCenter(true);
    EXPECT_FLOAT_EQ(0, root->getPositionX());
    EXPECT_FLOAT_EQ(0, root->getPositionY());
    // The view belongs to the shared director and not to this test, so the usual window size is
    // put back.
    CCDirector::sharedDirector()->getOpenGLView()->setFrameSize(960, 640);
}

// A modal layer takes touches even outside its own widgets, so the layer below gets none until the
// dialog has closed. Its level sets its touch priority, and its back colour is one child that
// later calls change.
TEST(ModelLayerTest, ModalLayersClaimEveryTouchAndMayCloseOnTap) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run(R"(
        below = CCSNormalLayer:create('bag.json')
        scene:addChild(below)
        below:registerBtnClickEvent('ok', function() log[#log + 1] = 'below' end)
        dialog = CCSModelLayer:create('bag.json', ccc4(0, 0, 0, 128))
        dialog:setModelViewLevel(ModelViewLevel_MessageBox)
        scene:addChild(dialog)
        dialog:getRootWidget():setPosition(ccp(500, 300))  -- its buttons elsewhere
        dialog:registerBtnClickEvent('ok', function() log[#log + 1] = 'dialog' end)
        r = {dialog:getTouchPriority()}
        dialog:setModelViewLevel(ModelViewLevel_Lock)
        r[#r + 1] = dialog:getTouchPriority()
        dialog:setBackColor(ccc4(10, 20, 30, 40))
    )"));
    // The first level was set before the dialog entered the scene and the second after it, so the
    // priority follows the level in both states.
    EXPECT_EQ("-148|-158", host.eval("table.concat(r, '|')"));
    // One colour layer, at z −10, the window's size.
    CCSModelLayer* dialog = globalObject<CCSModelLayer>(host.L(), "dialog");
    // The dialog got a colour when it was created and another from setBackColor. Counting the
    // children shows that the second call did not add a second colour layer.
    int colours = 0;
    for (CCNode* c : dialog->getChildren())
        if (dynamic_cast<CCLayerColor*>(c)) {
            ++colours;
            EXPECT_EQ(-10, c->getZOrder());
            EXPECT_FLOAT_EQ(960, c->getContentSize().width);
        }
    EXPECT_EQ(1, colours);
    EXPECT_EQ(dialog->getBackColorLayer()->getColor().r, 10);
    host.step();
    // The dialog's root covers x 500 to 900 and y 300 to 600, so this point is outside it and the
    // touch is still taken.
    tap(140, 120);  // on the lower layer's button: the modal layer takes it
    EXPECT_EQ("0", host.eval("#log"));
    ASSERT_EQ("", host.run("dialog:setClickClose(true)"));
    // The root was moved to (500, 300), so the button's centre is now at (500 + 140, 300 + 120).
    tap(640, 420);  // the dialog's own button: its handler runs, then it closes
    host.step();
    EXPECT_EQ("dialog", host.eval("table.concat(log, '|')"));
    // Either outcome counts as closed: already freed, or only out of the scene. isnull is asked
    // first, so getParent is not called on a freed object.
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(dialog) or dialog:getParent() == nil)"));
    // The same point as before the dialog closed; now the touch reaches the lower layer's button.
    tap(140, 120);
    EXPECT_EQ("dialog|below", host.eval("table.concat(log, '|')"));
}

// Blocking depends on the level alone: a hidden modal layer takes touches just as a shown one
// does.
TEST(ModelLayerTest, EveryViewLevelBlocksWhatIsBelowVisibleOrNot) {
    // Level → priority; a modal layer at that level over a normal layer with
    // a button; a normal layer above the modal one still takes its own touches.
    struct Case {
        int level;
        // The priority is -128 - 10 × level, and lower values are asked first: level 2 gives -148,
        // level -1 gives -118. Level 2000000000 would give -20000000128, which does not fit an
        // int, so the result stops at INT_MIN instead of wrapping round to a positive priority.
        int priority;
        bool visible;
    } cases[] = {{0, -128, true}, {1, -138, true}, {2, -148, true}, {3, -158, true}, {3, -158, false}, {0, -128, false},
                 {-1, -118, true}, {2000000000, INT_MIN, true}};
    for (const Case& c : cases) {
        // A new host for each case, so that neither layers nor log entries carry over from the
        // case before.
        vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
        ASSERT_EQ("", host.run(std::string("level = ") + std::to_string(c.level) + "; shown = " +
                               (c.visible ? "true" : "false") + R"(
            below = CCSNormalLayer:create('bag.json')
            scene:addChild(below)
            below:registerBtnClickEvent('ok', function() log[#log + 1] = 'below' end)
            modal = CCSModelLayer:create('bag.json')
            modal:setModelViewLevel(level)
            modal:getRootWidget():setPosition(ccp(500, 300))
            modal:setVisible(shown)
            scene:addChild(modal)
            above = CCSNormalLayer:create('bag.json')
            above:getRootWidget():setPosition(ccp(0, 320))
            scene:addChild(above)
            above:registerBtnClickEvent('ok', function() log[#log + 1] = 'above' end)
            prio = modal:getTouchPriority()
        )"));
        EXPECT_EQ(std::to_string(c.priority), host.eval("prio")) << c.level;
        host.step();
        tap(140, 120);  // the lower layer's button: taken by the modal layer
        // The upper layer's root was moved up by 320, so its button's centre is at y 120 + 320 =
        // 440, clear of the lower one.
        tap(140, 440);  // the upper normal layer's button
        // A normal layer has priority 0: it sees touches after any modal layer
        // of negative priority, so above a modal layer it only gets them from
        // levels whose priority is positive.
        std::string want = c.priority < 0 ? "" : "below|above";
        EXPECT_EQ(want, host.eval("table.concat(log, '|')")) << c.level << " visible " << c.visible;
    }
}

// Both dialogs use the same layout at the same place, so one tap falls on a button of each, and
// only the dialog asked first may log it.
TEST(ModelLayerTest, TheDialogOnTopTakesItsOwnTouches) {
    // Two dialogs over each other, buttons at the same place: at one level the
    // one that entered later is asked first; a higher level ranks first
    // whatever the order.
    struct Case {
        // The levels in the order in which the dialogs enter the scene. With 3 and 1 the
        // priorities are -158 and -138, so the first dialog wins although it entered earlier; with
        // 2 and 2 both have -148 and the later entry decides.
        int first, second;
        const char* taker;
    } cases[] = {{2, 2, "second"}, {1, 1, "second"}, {3, 1, "first"}, {1, 3, "second"}};
    for (const Case& c : cases) {
        vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
        // ipairs gives each round its own name variable, so each handler logs the name of its own
        // dialog and not the last one.
        ASSERT_EQ("", host.run("levels = {" + std::to_string(c.first) + ", " + std::to_string(c.second) + R"(}
            for i, name in ipairs({'first', 'second'}) do
                local d = CCSModelLayer:create('bag.json')
                d:setModelViewLevel(levels[i])
                scene:addChild(d)
                d:registerBtnClickEvent('ok', function() log[#log + 1] = name end)
            end
        )"));
        host.step();
        tap(140, 120);
        // The whole log is compared, so this also fails if the other dialog's button was clicked
        // too.
        EXPECT_EQ(c.taker, host.eval("table.concat(log, '|')")) << c.first << " " << c.second;
    }
}

// The handler removes the dialog while the tap is still being handled, and click-close then wants
// to close the same dialog. The layer has to outlive the tap, and a second removal must do no
// harm.
TEST(ModelLayerTest, AHandlerThatClosesTheDialogDuringClickClose) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"bag.json", kPanelLayout}});
    ASSERT_EQ("", host.run(R"(
        dialog = CCSModelLayer:create('bag.json')
        dialog:setClickClose(true)
        scene:addChild(dialog)
        dialog:registerBtnClickEvent('ok', function() dialog:removeFromParentAndCleanup(true) log[#log + 1] = 'closed' end)
    )"));
    host.step();
    tap(140, 120);
    // Frames for the removed dialog to be let go, after which its Lua handle must read as null.
    host.step(2);
    EXPECT_EQ("closed", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(dialog))"));
}

// The panel layout with a timeline: "slide" moves the widget of action tag 7
// over 2 s (frames 0 to 20 at 0.1 s).
const char* kAnimatedLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 400, "height": 300},
  "children": [{"classname": "Panel", "options": {"name": "mover", "actiontag": 7, "width": 10, "height": 10}}]},
 "animation": {"actionlist": [{"name": "slide", "loop": false, "unittime": 0.1, "actionnodelist": [
   {"ActionTag": 7, "actionframelist": [{"frameid": 0, "positionx": 0, "positiony": 0},
                                        {"frameid": 20, "positionx": 200, "positiony": 0}]}]}]}
})";

// The layer owns the animation that is calling the handler, so removing it there must not free
// anything the running callback still needs. It is tried from a frame callback halfway and from
// the status callback at the end.
TEST(LayerBaseTest, HandlersThatRemoveTheirLayerDuringFrameAndStatusCallbacks) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}, {"anim.json", kAnimatedLayout}});
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('anim.json')
        scene:addChild(layer)
        r = {tostring(layer:addFrameCallback('slide', 5, function(name, frame)
            log[#log + 1] = 'frame ' .. name .. ' ' .. frame
            layer:removeFromParentAndCleanup(true)
        end))}
        layer:playAnimation('slide', function(name, status) log[#log + 1] = 'status ' .. status end)
        r[#r + 1] = tostring(layer:addFrameCallback('missing', 5, function() end))
    )"));
    // A frame callback can be added before the animation plays, and is refused when the layout has
    // no animation of that name.
    EXPECT_EQ("true|false", host.eval("table.concat(r, '|')"));
    // Frame 5 comes after 5 × 0.1 = 0.5 s of the 2 s. The steps go on well beyond it, so a later
    // status 1 from an animation that was still running would show up in the log.
    host.step(120);
    // Removed at frame 5: the animation goes with the layer, silently.
    EXPECT_EQ("status 0|frame slide 5", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(layer))"));

    // A status handler that closes the layer when the animation finishes.
    ASSERT_EQ("", host.run(R"(
        log = {}
        again = CCSNormalLayer:create('anim.json')
        scene:addChild(again)
        again:playAnimation('slide', function(name, status)
            log[#log + 1] = 'status ' .. status
            if status == 1 then again:removeFromParentAndCleanup(true) end
        end)
    )"));
    // Long enough for the whole timeline of 20 × 0.1 = 2 s, so that the finished status, 1, is
    // reached and its handler removes the layer.
    host.step(200);
    EXPECT_EQ("status 0|status 1", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(again))"));
}

// The holder keeps one layer at a time. The detached handler calls detach and attach again from
// inside, which must neither start an endless chain of calls nor leave "two" attached.
TEST(SharedLayerTest, AttachAndDetachTellTheirHandlersOnceAndDoNotRecurse) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}});
    ASSERT_EQ("", host.run(R"(
        holder = CCSSharedLayer:create()
        holder:retain()
        one = CCSNormalLayer:create()
        two = CCSNormalLayer:create()
        holder:setAttachedHandler(function(l) log[#log + 1] = 'attached ' .. tostring(rawequal(l, one)) end)
        holder:setDetachedHandler(function(l)
            log[#log + 1] = 'detached ' .. tostring(holder:isActive())
            holder:detach()          -- from inside: nothing
            holder:attach(two)       -- from inside: nothing
        end)
        r = {}
        r[#r + 1] = tostring(holder:attach(one))
        r[#r + 1] = tostring(holder:attach(one))   -- already attached: no call
        r[#r + 1] = tostring(holder:attach(nil))   -- detaches
        r[#r + 1] = tostring(holder:isActive()) .. ' ' .. tostring(holder:attachedLayer())
    )"));
    // Attaching "one" again still gives true. Attaching nil gives false, since no layer is
    // attached afterwards, and the holder is then inactive with no layer.
    EXPECT_EQ("true|true|false|false nil", host.eval("table.concat(r, '|')"));
    // One entry each: the repeated attach called no handler, and neither did the calls from inside
    // the detached handler. That handler still sees the holder as active, so it runs before the
    // state is cleared. rawequal shows that the handler gets the same Lua object the script
    // attached.
    EXPECT_EQ("attached true|detached true", host.eval("table.concat(log, '|')"));
    // Pairs with the retain at the start of the script. The holder is never a child of the scene,
    // so without this release that reference would remain.
    ASSERT_EQ("", host.run("holder:release()"));
}

// The node hangs on the director and not on a scene, so it has to survive a change of scene.
TEST(TopLevelLayerTest, TheTopLevelNodeIsDrawnAboveEveryScene) {
    vorn_test::ScriptHost host({{"scripts/main.lua", mainScript()}});
    ASSERT_EQ("", host.run(R"(
        top = TopLevelLayer:getInstance():getTopLevelNode()
        r = {tostring(top ~= nil), tostring(top:isRunning())}
        CCDirector:sharedDirector():replaceScene(CCScene:create())
    )"));
    // replaceScene only takes effect with a following frame, so the checks on the node come after
    // the change. The two values in r were read before it.
    host.step(2);
    EXPECT_EQ("true|true", host.eval("table.concat(r, '|')"));
    // The same priority as a modal layer of level 0, so modal layers of level 1 and above are
    // asked for touches before this node.
    EXPECT_EQ(-128, TopLevelLayer::getInstance()->getTopLevelNode()->getTouchPriority());
    EXPECT_EQ(TopLevelLayer::getInstance()->getTopLevelNode(), CCDirector::sharedDirector()->getNotificationNode());
    // After the change of scene the script still gets the very same Lua object, so a reference
    // stored earlier remains usable.
    EXPECT_EQ("true", host.eval("tostring(rawequal(TopLevelLayer:getInstance():getTopLevelNode(), top))"));
}

}  // namespace
