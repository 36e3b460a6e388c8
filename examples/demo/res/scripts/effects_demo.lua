-- Effects demo: a light pulses behind the title (a light image seen through
-- the shape of a mask), a particle effect plays a four-by-two sprite sheet
-- on every particle, and the hero, an HSL sprite, flashes bright when it is
-- hit (once a second, from the demo itself).
--
-- effects_demo.start(scene) builds it; effects_demo.done is set after the
-- first hit's flash.
local effects_demo = {}

local function say(fmt, ...)
    print("[effects] " .. string.format(fmt, ...))
end

function effects_demo.start(scene)
    local director = CCDirector:sharedDirector()
    local win = director:getWinSize()

    -- The light behind the title: pulses for ever.
    local light = LightSprite:create("images/demo_atlas.png", "images/backdrop.png", 0.6, -1)
    if light then
        -- The atlas's shapes, 128 x 64 scaled to 384 x 192, around the
        -- title panel and behind it.
        light:setScale(3)
        light:setPosition(ccp(200 - 192, win.height - 170 - 96))
        scene:addChild(light, -1)
    else
        say("no light")
    end

    -- Animated particles: 32 x 32 frames of the demo atlas, 8 frames a second.
    local sheet = CCTextureCache:sharedTextureCache():addImage("images/demo_atlas.png")
    local sparks = AnimParticleSystem:createWithTotalParticles(60)
    if sparks and sheet then
        sparks:setTextureWithRectForAnimation(sheet, CCRect(0, 0, 128, 64), 32, 32, 8)
        sparks:setEmissionRate(30)
        sparks:setLife(2)
        sparks:setSpeed(90)
        sparks:setAngle(90)
        sparks:setAngleVar(40)
        sparks:setGravity(ccp(0, -20))
        sparks:setStartSize(32)
        sparks:setEndSize(32)
        sparks:setStartColor(ccc4f(1, 1, 1, 1))
        sparks:setEndColor(ccc4f(1, 1, 1, 1))
        sparks:setPosition(ccp(760, 470))
        scene:addChild(sparks, 30)
    end

    -- The hero flashes when hit.
    local hero = HSLSprite:create("images/backdrop.png")
    if not hero then
        say("no hero")
        effects_demo.done = "no hero"
        return
    end
    hero:setScale(2)
    hero:setPosition(ccp(win.width / 2, 150))
    scene:addChild(hero, 30)
    local hits = 0
    local entry
    entry = director:getScheduler():scheduleScriptFunc(function()
        hits = hits + 1
        hero:stopAllActions()
        hero:setHSL(0, 0, 0)
        local flash = HSLFade:create(0.15, 0.1, 0, 0.6)
        hero:runAction(CCSequence:createWithTwoActions(flash, flash:reverse()))
        say("hero hit %d: flash", hits)
        if hits == 1 then effects_demo.done = "hero flashed" end
        if hits >= 3 then director:getScheduler():unscheduleScriptEntry(entry) end
    end, 1.0, false)
end

return effects_demo
