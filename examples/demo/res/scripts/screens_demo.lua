-- Screens demo: the game's screen layers and a scene file.
--
-- A UI scene built from a scene file (ui/screens_scene.json: a particle
-- effect and an armature, both components the scene keeps by name) carries
-- the main screen layer (ui/screens_main.json, a normal layer) in the free
-- strip at the top. After the screenshot frame the demo taps the layer's
-- button, which opens a message box (a modal layer at the message-box view
-- level over a dimmed screen); a tap on the button again, under the box,
-- reaches nothing; with click-close on, the next tap closes the box.
--
-- screens_demo.start(scene) builds it; screens_demo.done is set once the
-- box has closed.
local screens_demo = {}

local function say(fmt, ...)
    print("[screens] " .. string.format(fmt, ...))
end

local SCREENSHOT_FRAME = 150

function screens_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local touches = director:getTouchDispatcher()
    local function tap(point)
        touches:injectTouch(CCTOUCHBEGAN, 9, point.x, point.y)
        touches:injectTouch(CCTOUCHENDED, 9, point.x, point.y)
    end

    local ui = CCSUIScene:create("ui/screens_scene.json")
    if not ui then
        screens_demo.done = "the scene file could not be read"
        say("%s", screens_demo.done)
        return
    end
    scene:addChild(ui, 26)
    local sparks = ui:getParticleComponent("sparks")
    local knight = ui:getArmatureComponent("knight")
    say("scene file read: particles %s (%d at most), armature %s playing '%s'",
        tostring(sparks ~= nil), sparks and sparks:getTotalParticles() or 0, tostring(knight ~= nil),
        knight and knight:getCurrentMovementID() or "-")

    local main = ui:addUILayerComponent("main", "ui/screens_main.json", false, false)
    if not main then
        screens_demo.done = "the main layer could not be read"
        say("%s", screens_demo.done)
        return
    end
    local button = main:getButtonByName("open")
    local buttonAt = button:convertToWorldSpace(ccp(button:getSize().width / 2, button:getSize().height / 2))
    say("main layer ui/screens_main.json with its button at (%d, %d)", buttonAt.x, buttonAt.y)

    local clicks, dialog = 0, nil
    main:registerBtnClickEvent("open", function(sender)
        clicks = clicks + 1
        dialog = CCSModelLayer:create("ui/screens_dialog.json", ccc4(0, 0, 0, 140))
        if not dialog then
            screens_demo.done = "the dialog could not be read"
            say("%s", screens_demo.done)
            return
        end
        dialog:setModelViewLevel(ModelViewLevel_MessageBox)
        dialog:registerScriptHandler(function(event)
            if event == "exit" then
                say("dialog closed at frame %d; main button clicks: %d", director:getTotalFrames(), clicks)
                screens_demo.done = string.format("dialog opened, blocked the tap below it, closed on a tap (%d click)",
                    clicks)
            end
        end)
        director:getRunningScene():addChild(dialog, 200)
        say("button clicked (%d): message box open at frame %d", clicks, director:getTotalFrames())
    end)

    -- Wait for the screenshot frame, then go through the steps a few frames apart.
    local stage, waitUntil = 0, 0
    local entry
    entry = director:getScheduler():scheduleScriptFunc(function()
        local frame = director:getTotalFrames()
        if frame <= SCREENSHOT_FRAME or frame < waitUntil then return end
        waitUntil = frame + 3
        stage = stage + 1
        if stage == 1 then
            say("tap on the main layer's button")
            tap(buttonAt)
        elseif stage == 2 then
            if not dialog then
                screens_demo.done = screens_demo.done or "the button did not open the dialog"
                director:getScheduler():unscheduleScriptEntry(entry)
                return
            end
            local before = clicks
            tap(buttonAt)
            say("tap on the button under the box: %s (clicks %d, box still open: %s)",
                clicks == before and "nothing happened" or "it was clicked", clicks,
                tostring(dialog:getParent() ~= nil))
        elseif stage == 3 then
            dialog:setClickClose(true)
            say("click-close on; tap on the box")
            tap(ccp(480, 320))
            director:getScheduler():unscheduleScriptEntry(entry)
        end
    end, 0, false)
    return ui
end

return screens_demo
