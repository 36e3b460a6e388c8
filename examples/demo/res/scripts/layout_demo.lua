-- Layout demo: a panel read from a JSON layout (ui/demo_panel.json) by the
-- game's layout reader, slid in by the layout's own timeline. Once it is in,
-- the demo taps its button (through the touch dispatcher's injection entry),
-- fills its loading bar and types into its text field through the edit
-- box's input-method stand-in, printing every widget event it receives.
-- layout_demo.done is set when the bar is full and the text was returned.
local layout_demo = { done = nil }

local function say(fmt, ...)
    print("[layout] " .. string.format(fmt, ...))
end

local touchNames = { [0] = "began", [1] = "moved", [2] = "ended", [3] = "cancelled" }
local fieldNames = { [0] = "did begin", [1] = "did end", [2] = "text changed", [3] = "return", [4] = "touch down" }

function layout_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local root = CCSGUIReaderEx:shareReaderEx():widgetFromJsonFile("ui/demo_panel.json", false)
    if not root then
        layout_demo.done = "the layout could not be read"
        say("%s", layout_demo.done)
        return
    end
    local group = TouchGroup:create()
    group:addWidget(root)
    scene:addChild(group, 20)

    local panel = root:getChildByName("panel")
    local button = panel:getChildByName("ok")
    local bar = tolua.cast(panel:getChildByName("bar"), "CCSLoadingBar")
    local field = tolua.cast(panel:getChildByName("chat"), "CCSTextFieldEx")
    say("read %s: panel %dx%d with a button, a loading bar at %d%% and a text field",
        "ui/demo_panel.json", panel:getSize().width, panel:getSize().height, bar:getPercent())

    button:addTouchEventListener(function(sender, kind)
        say("button touch %s", touchNames[kind] or tostring(kind))
    end)
    button:addClickEventListener(function(sender)
        say("button clicked: filling the bar")
        bar:runToPercent(100, 0.5)
    end)
    local typed = false
    field:registerScriptHandler(function(kind, sender, text)
        say("text field %s: \"%s\"", fieldNames[kind] or tostring(kind), kind == 2 and text or field:getStringValue())
        if kind == 3 then typed = true end
        return true
    end)

    local function filled()
        if bar:getPercent() >= 100 and typed and not layout_demo.done then
            layout_demo.done = string.format("bar full, typed \"%s\"", field:getStringValue())
        end
    end

    local steps = {
        CCCallFunc:create(function()
            say("timeline slideIn starts at x=%d", panel:getPositionX())
            ActionManagerEx:getInstance():playActionByName("demo_panel.json", "slideIn")
        end),
        CCDelayTime:create(0.7),
        CCCallFunc:create(function()
            say("panel slid in to x=%d", panel:getPositionX())
            local at = button:convertToWorldSpace(ccp(button:getSize().width / 2, button:getSize().height / 2))
            local touches = director:getTouchDispatcher()
            touches:injectTouch(CCTOUCHBEGAN, 5, at.x, at.y)
            touches:injectTouch(CCTOUCHENDED, 5, at.x, at.y)
        end),
        CCDelayTime:create(0.2),
        CCCallFunc:create(function()
            local ime = CCEditBoxIME:sharedIME()
            ime:attach(field:getRenderEditbox())
            ime:insertText("hello from vorn")
            ime:pressReturn()
        end),
        CCDelayTime:create(0.8),
        CCCallFunc:create(function()
            say("loading bar at %d%%", bar:getPercent())
            filled()
        end),
    }
    group:runAction(CCSequence:create(steps))
    return root
end

return layout_demo
