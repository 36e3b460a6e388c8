-- Builder demo: a popup authored as a builder file.
--
-- A button at the top of the screen opens ui/builder_popup.json as a modal
-- layer (message-box view level, a dimmed screen behind it). Its "open"
-- sequence scales the card in and calls back half way; the tab bar
-- (three CCTabMenu tabs) and the progress bar (ui/builder_progress.json,
-- a nested file) come from the same file. When the sequence ends the bar
-- fills, and a tap on the "Gear" tab switches the page text. The popup
-- stays open for the second screenshot (tools/run-demo.sh).
--
-- builder_demo.start(scene) builds it; builder_demo.done is set once the
-- bar is full and a tab was switched.
local builder_demo = {}

local function say(fmt, ...)
    print("[builder] " .. string.format(fmt, ...))
end

local OPEN_FRAME = 190

function builder_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local touches = director:getTouchDispatcher()
    local function tap(x, y)
        touches:injectTouch(CCTOUCHBEGAN, 11, x, y)
        touches:injectTouch(CCTOUCHENDED, 11, x, y)
    end

    local button = CCMenuItemImage:create("images/open_button.png", "images/open_button.png")
    local label = CCLabelTTF:create("Bag", "", 18)
    label:setPosition(ccp(42, 18))
    button:addChild(label)
    button:setPosition(ccp(420, 612))
    local menu = CCMenu:createWithItem(button)
    menu:setPosition(ccp(0, 0))
    scene:addChild(menu, 30)

    local popup, bar, fill = nil, nil, 0
    local pages = {tab_bag = "Bag: 3 of 12 slots", tab_gear = "Gear: sword, shield", tab_maps = "Maps: 2 found"}
    local function open()
        local file = CCFileUtils:sharedFileUtils():fullPathForFilename("ui/builder_popup.json")
        popup = UIModelLayer:create(file, ccc4(0, 0, 0, 150))
        if not popup or not popup:getRootNode() then
            builder_demo.done = "the builder file could not be read"
            say("%s", builder_demo.done)
            return
        end
        popup:setViewLevel(ModelViewLevel_MessageBox)
        local file_node = popup:getNode("bar")
        bar = file_node and tolua.cast(file_node:getChildByTag(5), "CCProgress")
        popup:proxy():handleSelector(function(sender)
            local name = popup:getMemberName(tolua.cast(sender, "CCNode"))
            tolua.cast(popup:getNode("page"), "CCLabelTTF"):setString(pages[name] or name)
            say("tab %s tapped at frame %d", name, director:getTotalFrames())
            if name == "tab_gear" then builder_demo.switched = true end
        end)
        popup:registerScriptHandler(function(event, arg)
            if event == "animation_callback" then
                say("sequence callback '%s' at frame %d", arg, director:getTotalFrames())
            elseif event == "animation_finish" then
                say("sequence '%s' finished at frame %d; touch priority %d", arg, director:getTotalFrames(),
                    popup:getTouchPriority())
            end
        end)
        director:getRunningScene():addChild(popup, 210)
        popup:playAnimation("open")
        say("popup %s open at frame %d (%s, progress bar %s)", popup:ccbFileName():match("[^/]*$"),
            director:getTotalFrames(), popup:getNodeTypeName(popup:getNode("tabs")), tostring(bar ~= nil))
    end
    button:registerScriptTapHandler(function()
        say("button tapped")
        open()
    end)

    -- Open at OPEN_FRAME, fill the bar once the sequence is over, tap "Gear",
    -- and report a few frames later (the second screenshot is taken then).
    local entry, switchedAt
    entry = director:getScheduler():scheduleScriptFunc(function()
        local frame = director:getTotalFrames()
        if frame == OPEN_FRAME then
            tap(420, 612)
        elseif popup and bar and frame > OPEN_FRAME + 24 and fill < 100 then
            fill = math.min(100, fill + 4)
            bar:setProgress(fill, 100, "")
            if fill == 100 then
                tolua.cast(popup:getNode("status"), "CCLabelTTF"):setString("Bag loaded")
                tap(480, 376)  -- the "Gear" tab
                switchedAt = frame
            end
        elseif switchedAt and frame >= switchedAt + 12 then
            builder_demo.done = builder_demo.switched and
                "popup opened by its button, sequence played, bar filled, tab switched" or "the tab did not switch"
            director:getScheduler():unscheduleScriptEntry(entry)
        elseif frame > OPEN_FRAME + 200 then
            builder_demo.done = "the popup did not open"
            director:getScheduler():unscheduleScriptEntry(entry)
        end
    end, 0, false)
end

return builder_demo
