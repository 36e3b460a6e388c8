// The scrolling widgets as scripts see them, through the real application
// host: creation, the constants, scroll / list / page handlers with (sender,
// event), and a scroll handler that removes its view.
#include <gtest/gtest.h>

#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

// Concatenating nil is a Lua error, so a name that is not registered cannot produce the expected
// string. One comparison checks both that each constant exists and what its value is.
TEST(ScrollScriptTest, ConstantsAreGlobals) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    EXPECT_EQ("0 1 2 3", host.eval("SCROLLVIEW_DIR_NONE .. ' ' .. SCROLLVIEW_DIR_VERTICAL .. ' ' .. "
                                   "SCROLLVIEW_DIR_HORIZONTAL .. ' ' .. SCROLLVIEW_DIR_BOTH"));
    // The six gravities run from 0 to 5. The two selection events belong to another family, so
    // their values start again at 0.
    EXPECT_EQ("0 1 2 3 4 5 0 1",
              host.eval("LISTVIEW_GRAVITY_LEFT .. ' ' .. LISTVIEW_GRAVITY_RIGHT .. ' ' .. "
                        "LISTVIEW_GRAVITY_CENTER_HORIZONTAL .. ' ' .. LISTVIEW_GRAVITY_TOP .. ' ' .. "
                        "LISTVIEW_GRAVITY_BOTTOM .. ' ' .. LISTVIEW_GRAVITY_CENTER_VERTICAL .. ' ' .. "
                        "LISTVIEW_ONSELECTEDITEM_START .. ' ' .. LISTVIEW_ONSELECTEDITEM_END"));
}

// The chunks share state through Lua globals: the first builds the widgets and starts the scrolls,
// the second taps a row, and the evals read `rows`, `where` and `seen` afterwards. Making any of
// these local would hide it from the later chunks.
TEST(ScrollScriptTest, ScrollListAndPageHandlersGetSenderAndEvent) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The scroll listener is attached before the jump, so `seen` opens with the jump's own events,
    // 4 (scrolling) and 1 (bottom), ahead of the timed scroll's. rawequal demands that the sender
    // be the very Lua object the script created, not merely one that compares equal.
    ASSERT_EQ("", host.run(R"(
        seen = {}
        group = TouchGroup:create()
        scene:addChild(group)

        view = ScrollView:create()
        view:setSize(CCSizeMake(100, 100))
        view:setInnerContainerSize(CCSizeMake(100, 300))
        view:addEventListenerScrollView(function(sender, event)
            seen[#seen + 1] = 'scroll:' .. event .. ':' .. tostring(rawequal(sender, view))
        end)
        group:addWidget(view)
        view:jumpToBottom()
        view:scrollToTop(0.1, false)

        list = ListView:create()
        list:setSize(CCSizeMake(100, 100))
        list:setPosition(ccp(200, 0))
        list:setGravity(LISTVIEW_GRAVITY_LEFT)
        list:setItemsMargin(4)
        for i = 1, 3 do
            local row = Widget:create()
            row:setSize(CCSizeMake(50, 20))
            row:setTouchEnabled(true)
            list:pushBackCustomItem(row)
        end
        list:addEventListenerListView(function(sender, event)
            seen[#seen + 1] = 'list:' .. event .. ':' .. sender:getCurSelectedIndex() .. ':' ..
                tostring(rawequal(sender, list))
        end)
        group:addWidget(list)
        list:refreshView()
        rows = list:getItemCount() .. ' ' .. list:getIndex(list:getItem(2)) .. ' ' .. list:getItems():count() ..
            ' ' .. list:getInnerContainer():getSize().height

        pages = PageView:create()
        pages:setSize(CCSizeMake(100, 100))
        pages:setPosition(ccp(400, 0))
        for i = 1, 3 do pages:addPage(Layout:create()) end
        pages:setScrollSpeed(2)
        pages:setCellXoffset(10)
        pages:addEventListenerPageView(function(sender, event)
            seen[#seen + 1] = 'page:' .. event .. ':' .. sender:getCurPageIndex() .. ':' ..
                tostring(rawequal(sender, pages))
        end)
        group:addWidget(pages)
        pages:scrollToPage(2)
    )"));
    // 15 frames are 0.25 s, enough for both 6-frame animations to finish, so their events come
    // before those of the tap.
    host.step(15);
    ASSERT_EQ("", host.run(R"(
        local d = CCDirector:sharedDirector():getTouchDispatcher()
        d:injectTouch(CCTOUCHBEGAN, 1, 210, 90)  -- the first row
        d:injectTouch(CCTOUCHENDED, 1, 210, 90)
        where = pages:getPage(2):getPositionX() .. ' ' .. pages:getPageCount() .. ' ' .. pages:getCellXoffset() ..
            ' ' .. view:getInnerContainer():getPositionY()
    )"));
    // Three rows of 20 with two margins of 4 need only 68, so the inner container keeps the view's
    // height of 100.
    EXPECT_EQ("3 2 3 100", host.eval("rows"));
    // Page 2 rests at the cell offset of 10 rather than at 0, and the scrolled content is back at
    // the top, 100 - 300 = -200.
    EXPECT_EQ("10 3 10 -200", host.eval("where"));
    // The scroll to the top takes 6 frames (0.1 s), the page settle 6 too.
    EXPECT_EQ("scroll:4:true scroll:1:true scroll:4:true scroll:4:true scroll:4:true scroll:4:true scroll:4:true "
              "scroll:4:true scroll:0:true page:0:2:true list:0:0:true list:1:0:true",
              host.eval("table.concat(seen, ' ')"));
}

TEST(ScrollScriptTest, HandlerRemovesItsViewDuringAScroll) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The view is a local and the handler reaches it through `sender`, so the closure does not
    // capture it and no script global keeps it.
    ASSERT_EQ("", host.run(R"(
        seen = 0
        group = TouchGroup:create()
        scene:addChild(group)
        local view = ScrollView:create()
        view:setSize(CCSizeMake(100, 100))
        view:setInnerContainerSize(CCSizeMake(100, 300))
        view:addEventListenerScrollView(function(sender, event)
            seen = seen + 1
            sender:removeFromParentAndCleanup(true)
        end)
        group:addWidget(view)
        view:scrollToBottom(0.5, true)
    )"));
    // 40 frames outlast the 0.5 s scroll (30 frames), so a scroll that survived the removal would
    // have time to send more events.
    host.step(40);
    // A count of 0 would mean the handler never ran, and more than 1 that events went on after the
    // removal.
    EXPECT_EQ("1", host.eval("seen"));
}

}  // namespace
