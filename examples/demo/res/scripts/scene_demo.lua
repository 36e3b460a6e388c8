-- Scene demo: a colour panel that fades and slides in with a sequence of
-- actions, and a button on it that reacts to touches.
--
-- scene_demo.start(scene) builds it on the given scene. Touches come from
-- the platform (vorn-host --touch "tap:1:480,360@100") or, unless
-- scene_demo.autoTouch is false, from the panel's own sequence, which
-- presses and releases the button (and then misses it) through the touch
-- dispatcher's injection entry. Everything is over within 2.5 s.
local scene_demo = { autoTouch = true }

local function say(fmt, ...)
    print("[scene] " .. string.format(fmt, ...))
end

function scene_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local win = director:getWinSize()
    local touches = director:getTouchDispatcher()

    local panel = CCLayerColor:create(ccc4(20, 40, 90, 255), 400, 240)
    panel:setPosition(ccp(win.width / 2 - 200, win.height / 2 - 160))
    panel:setOpacity(0)
    scene:addChild(panel, 10)

    local button = CCLayerColor:create(ccc4(200, 60, 40, 255), 120, 60)
    button:setPosition(ccp(140, 90))
    panel:addChild(button)
    local presses = 0
    button:registerScriptTouchHandler(function(event, x, y)
        if event == "began" then
            if not button:hitTest(ccp(x, y)) then
                say("touch at (%d, %d) misses the button", x, y)
                return false
            end
            presses = presses + 1
            local p = button:convertToNodeSpace(ccp(x, y))
            say("button pressed at (%d, %d), (%d, %d) inside it", x, y, p.x, p.y)
            button:runAction(CCTintTo:create(0.1, 255, 200, 0))
            return true
        elseif event == "ended" then
            say("button released; presses: %d", presses)
            button:runAction(CCSequence:create({
                CCEaseOut:create(CCScaleTo:create(0.15, 1.2), 2),
                CCScaleTo:create(0.15, 1),
                CCCallFunc:create(function() say("button bounced back, scale %.1f", button:getScale()) end),
            }))
        end
    end, false, -1, true)
    button:setTouchEnabled(true)

    -- The button's centre in world space, wherever the panel is now.
    local function buttonCentre()
        return button:convertToWorldSpace(ccp(60, 30))
    end
    local function press(id, point, phase)
        touches:injectTouch(phase, id, point.x, point.y)
    end

    local steps = {
        CCDelayTime:create(0.25),
        CCCallFunc:create(function() say("panel fades in") end),
        CCFadeIn:create(0.5),
        CCCallFuncN:create(function(node) say("panel opacity %d; sliding up", node:getOpacity()) end),
        CCEaseOut:create(CCMoveBy:create(0.5, ccp(0, 40)), 2.5),
        CCCallFunc:create(function()
            local box = panel:boundingBox()
            say("panel at (%d, %d) size %dx%d", box.origin.x, box.origin.y, box.size.width, box.size.height)
        end),
    }
    if scene_demo.autoTouch then
        local where
        steps[#steps + 1] = CCCallFunc:create(function()
            where = buttonCentre()
            press(1, where, CCTOUCHBEGAN)
        end)
        steps[#steps + 1] = CCDelayTime:create(0.1)
        steps[#steps + 1] = CCCallFunc:create(function() press(1, where, CCTOUCHENDED) end)
        steps[#steps + 1] = CCDelayTime:create(0.4)
        steps[#steps + 1] = CCCallFunc:create(function()
            local miss = ccp(panel:getPositionX() + 5, panel:getPositionY() + 5)
            press(2, miss, CCTOUCHBEGAN)
            press(2, miss, CCTOUCHENDED)
        end)
    end
    steps[#steps + 1] = CCCallFunc:create(function() say("sequence done after %d frames", director:getTotalFrames()) end)
    panel:runAction(CCSequence:create(steps))

    -- A slow pulse on the panel for as long as it lives.
    panel:runAction(CCRepeatForever:create(CCSequence:createWithTwoActions(
        CCRotateBy:create(0.5, 2), CCRotateBy:create(0.5, -2))))
    return panel
end

return scene_demo
