-- Lists demo: a narrow column between the chat window and the layout panel
-- with a virtual list of 1,000 generated rows (CCSListViewEx over a small
-- ring of cells from ui/lists_cell.json) and a pager of three pages
-- (CCSPageViewEx, pages from ui/lists_page.json), both made in place of the
-- placeholder panels of ui/lists_screen.json. The demo taps a row (through
-- the touch dispatcher's injection entry), which opens the detail cell under
-- it, then drags the pager left by most of a page, frame by frame, which
-- turns it to the next page. lists_demo.done is set once the page turned;
-- start returns the module.
local lists_demo = { done = nil }

local function say(fmt, ...)
    print("[lists] " .. string.format(fmt, ...))
end

local ROWS, TAPPED_ROW, PAGES, TOUCH_ID = 1000, 3, 3, 11
local pageColours = { [0] = ccc3(70, 50, 110), ccc3(40, 90, 120), ccc3(110, 70, 40) }

-- The generated entries: a name and a level per row.
local function rowName(index)
    return string.format("#%d %s", index + 1, ({ "archer", "mage", "rogue", "knight" })[index % 4 + 1])
end

function lists_demo.start(scene)
    local root = CCSGUIReaderEx:shareReaderEx():widgetFromJsonFile("ui/lists_screen.json", false)
    if not root then
        lists_demo.done = "the lists layout could not be read"
        say("%s", lists_demo.done)
        return lists_demo
    end
    local group = TouchGroup:create()
    group:addWidget(root)
    scene:addChild(group, 40)

    local state = { tapped = nil, detail = nil, page = nil }

    -- The list: cells from a layout file, bound row by row as they scroll in.
    local list = CCSListViewEx:createWithPanel(tolua.cast(root:getChildByName("list"), "Layout"), 1)
    local pager = CCSPageViewEx:createWithLayout(tolua.cast(root:getChildByName("pages"), "Layout"))
    if not list or not pager then
        lists_demo.done = "the list or the pager could not be made"
        say("%s", lists_demo.done)
        return lists_demo
    end
    local binds = 0
    list:setCreateCellHandler(function(l, i)
        return CCSItemCellBase:create("ui/lists_cell.json")
    end)
    list:setUpdateCellHandler(function(l, i, cell)
        binds = binds + 1
        cell:showTextWithLabel("name", rowName(i))
    end)
    list:setDetailCell(CCSItemCellBase:create("ui/lists_detail.json"))
    list:setDetailEnabled(true)
    list:setClickCellHandler(function(l, i, cell)
        state.tapped = i
        say("row %d clicked (\"%s\")", i, cell:getTextWithLabel("name"))
    end)
    list:setDetailCellHandler(function(l, d, cell, i, shown)
        if shown then
            state.detail = i
            d:showTextWithLabel("info", string.format("lv %d, %dg", 10 + i % 50, (i * 37) % 1000))
            say("detail cell open under row %d: %s", i, d:getTextWithLabel("info"))
        else
            say("detail cell closed under row %d", i)
        end
    end)
    list:initChildWithDataLength(ROWS)
    say("%d rows, %d cells bound (rows %d-%d shown)", list:getDataLength(), binds, list:getShowStart() + 1,
        list:getShowEnd() + 1)

    -- The pager: three pages, each coloured and titled as it is made.
    pager:setPageCreateHandler(function(v, i)
        local page = CCSPageCellBase:create("ui/lists_page.json")
        page:showTextWithLabel("title", string.format("page %d/%d", i + 1, PAGES))
        local panel = page:getPanelByName("page")
        if panel then panel:setBackGroundColor(pageColours[i] or pageColours[0]) end
        return page
    end)
    pager:setPageTurnHandler(function(v, i, page)
        state.page = i
        say("page turned to index %d (\"%s\")", i, page and page:getTextWithLabel("title") or "?")
    end)
    pager:showPageWithCount(PAGES)
    say("pager with %d pages, showing index %d", pager:getPageCount(), pager:getCurPageIndex())

    -- The injected input: a tap on a row, then a drag on the pager, one move
    -- of at most 20 points per frame.
    local director = CCDirector:sharedDirector()
    local touches = director:getTouchDispatcher()
    local scheduler = director:getScheduler()
    local clock, phase, dragX, dragTo, dragY = 0, "wait tap", 0, 0, 0
    local entry
    local function finish(text)
        lists_demo.done = text
        print("[demo] lists: " .. text)
        scheduler:unscheduleScriptEntry(entry)
    end
    entry = scheduler:scheduleScriptFunc(function(dt)
        clock = clock + dt
        if phase == "wait tap" and clock >= 0.3 then
            local cell = list:getCellByIndex(TAPPED_ROW)
            if not cell then return finish("row " .. TAPPED_ROW .. " is not shown") end
            local at = cell:convertToWorldSpace(ccp(cell:getSize().width / 2, cell:getSize().height / 2))
            say("tap on row %d at (%d, %d)", TAPPED_ROW, at.x, at.y)
            touches:injectTouch(CCTOUCHBEGAN, TOUCH_ID, at.x, at.y)
            touches:injectTouch(CCTOUCHENDED, TOUCH_ID, at.x, at.y)
            phase = "wait detail"
        elseif phase == "wait detail" and (state.detail or clock >= 1.5) then
            local size = pager:getSize()
            local at = pager:convertToWorldSpace(ccp(size.width / 2, size.height / 2))
            dragX, dragTo, dragY = at.x + size.width * 0.35, at.x - size.width * 0.35, at.y
            say("drag on the pager from x=%d to x=%d", dragX, dragTo)
            touches:injectTouch(CCTOUCHBEGAN, TOUCH_ID, dragX, dragY)
            phase = "drag"
        elseif phase == "drag" then
            dragX = math.max(dragTo, dragX - 20)
            touches:injectTouch(CCTOUCHMOVED, TOUCH_ID, dragX, dragY)
            if dragX <= dragTo then
                touches:injectTouch(CCTOUCHENDED, TOUCH_ID, dragX, dragY)
                phase = "wait turn"
            end
        elseif phase == "wait turn" and (state.page or clock >= 3.0) then
            finish(string.format("%d rows, row %s tapped, detail %s, page %s of %d", list:getDataLength(),
                tostring(state.tapped), state.detail and "open" or "not open", tostring(state.page), PAGES))
        end
    end, 0, false)
    return lists_demo
end

return lists_demo
