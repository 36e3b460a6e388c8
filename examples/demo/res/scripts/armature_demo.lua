-- Armature demo: a knight built asynchronously from the armature file the
-- art script writes (armature/knight.json and its atlas), idling in a loop;
-- a tap on it (injected by the demo itself after it has loaded, the way the
-- scene demo presses its button) makes it attack, and it goes back to idle
-- when the attack completes. Its frame events are printed.
--
-- The knight takes touches once it has loaded, and only the one tap.
--
-- armature_demo.start(scene) builds it; armature_demo.done is set once the
-- attack has completed.
local armature_demo = {}

local function say(fmt, ...)
    print("[armature] " .. string.format(fmt, ...))
end

function armature_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local knight = CCArmatureEx:createFromJsonAsync("knight", "armature/knight.json")
    knight:setPosition(ccp(830, 250))
    knight:setScale(2)
    scene:addChild(knight, 25)
    knight:setDefaultPlayAnimation("idle")

    local function frameEvent(bone, name, defined, current)
        say("frame event '%s' on bone %s at frame %d (current %d)", name, bone:getName(), defined, current)
    end
    knight:registerFrameEvent("breath", frameEvent)
    knight:registerFrameEvent("swing", frameEvent)
    knight:registerFrameEvent("hit", frameEvent)
    knight:registerMovementEvent("attack", function(arm, kind, id)
        if kind == START then
            say("%s starts", id)
        elseif kind == COMPLETE then
            say("%s complete; back to idle: %s", id, tostring(arm:playAnimation("idle", true)))
            arm:setTouchEnabled(false)  -- one tap is the demo's
            armature_demo.done = "attacked once and idling again"
        end
    end)
    knight:registerClickEvent(function(arm, name)
        say("tap on %s: attack (%s)", name, tostring(arm:playAnimation("attack", false)))
    end)

    knight:setAsyncLoadHandler(function(result, arm, code)
        say("loaded asynchronously: %s (%d) at frame %d, playing '%s'", result, code, director:getTotalFrames(),
            arm:getCurrentMovementID())
        if code ~= 0 then
            armature_demo.done = "the knight did not load"
            return
        end
        -- Touches from now on (the armature claims any touch); a tap on the
        -- knight a moment later.
        arm:setTouchEnabled(true)
        arm:runAction(CCSequence:create({
            CCDelayTime:create(0.6),
            CCCallFunc:create(function()
                local p = arm:convertToWorldSpace(ccp(0, 0))
                local touches = director:getTouchDispatcher()
                touches:injectTouch(CCTOUCHBEGAN, 5, p.x, p.y + 60)
                touches:injectTouch(CCTOUCHENDED, 5, p.x, p.y + 60)
            end),
        }))
    end)
    say("knight requested; loaded yet: %s", tostring(knight:getIsPlaying()))
    return knight
end

return armature_demo
