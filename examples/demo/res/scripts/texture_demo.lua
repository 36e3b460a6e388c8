-- Texture demo: a hero and a gem from an atlas, a nine-slice panel with a
-- label, an image loaded in the background, and a popup whose texture is
-- released when it closes (the cache's summary before and after).
--
-- texture_demo.start(scene) builds it; texture_demo.done is set once the
-- background image has arrived and the popup has gone.
local texture_demo = {}

local function say(fmt, ...)
    print("[textures] " .. string.format(fmt, ...))
end

local function summary(when)
    local cache = CCTextureCache:sharedTextureCache()
    say("%s: %d textures cached", when, cache:count())
    cache:dumpCachedTextureInfo()
end

function texture_demo.start(scene)
    local fileUtils = CCFileUtils:sharedFileUtils()
    local frames = CCSpriteFrameCache:sharedSpriteFrameCache()
    frames:addSpriteFramesWithFile("images/demo_atlas.plist")

    -- The panel: a 32x32 frame stretched to 300x120, its corners kept.
    local panel = CCScale9Sprite:createWithSpriteFrameName("panel.png", CCRect(10, 10, 12, 12))
    panel:setPreferredSize(CCSize(300, 120))
    panel:setPosition(ccp(200, 470))
    scene:addChild(panel, 20)
    local size = panel:getContentSize()
    say("panel %dx%d from a 32x32 frame", size.width, size.height)

    local title = CCLabelTTF:create("vorn demo", "", 28)
    title:setColor(ccc3(255, 230, 120))
    title:setPosition(ccp(150, 80))
    panel:addChild(title)
    say("label 'vorn demo' measures %dx%d", title:getContentSize().width, title:getContentSize().height)

    local hero = CCSprite:createWithSpriteFrameName("hero.png")
    hero:setPosition(ccp(70, 40))
    panel:addChild(hero)
    local gem = CCSprite:createWithSpriteFrameName("gem.png")
    gem:setPosition(ccp(230, 40))
    gem:setScale(1.5)
    panel:addChild(gem)
    gem:runAction(CCRepeatForever:create(CCRotateBy:create(2, 360)))
    say("hero %dx%d, gem %dx%d (stored rotated in the atlas: %s)", hero:getContentSize().width,
        hero:getContentSize().height, gem:getContentSize().width, gem:getContentSize().height,
        tostring(gem:isTextureRectRotated()))

    -- A backdrop decoded on the loader thread; shown when it arrives.
    local backdropPath = fileUtils:fullPathForFilename("images/backdrop.png")
    local arrived = false
    CCTextureCache:sharedTextureCache():addImageAsync(backdropPath, function(texture, path)
        arrived = true
        if not texture then say("backdrop failed to load") return end
        say("backdrop arrived in the background: %dx%d", texture:getPixelsWide(), texture:getPixelsHigh())
        local sky = CCSprite:createWithTexture(texture)
        local win = CCDirector:sharedDirector():getWinSize()
        sky:setAnchorPoint(ccp(0, 0))
        sky:setScaleX(win.width / texture:getPixelsWide())
        sky:setScaleY(win.height / texture:getPixelsHigh())
        scene:addChild(sky, -10)
    end)

    -- A popup with a texture of its own: open, then closed and released.
    local popup = CCSprite:create("images/popup.png")
    popup:setPosition(ccp(800, 520))
    scene:addChild(popup, 30)
    summary("popup open")
    -- The sequence runs on the panel: the popup's own actions stop with it.
    panel:runAction(CCSequence:create({
        CCDelayTime:create(1.5),
        CCCallFunc:create(function()
            popup:removeFromParentAndCleanup(true)
            -- The pass runs next frame, after the popup is really gone.
            TextureManger:getInstance():showTextureLog(true)
            TextureManger:getInstance():releaseUnusedTexture(true)
        end),
        CCDelayTime:create(0.1),
        CCCallFunc:create(function()
            summary("popup closed")
            local popupPath = fileUtils:fullPathForFilename("images/popup.png")
            say("popup texture still cached: %s", tostring(CCTextureCache:sharedTextureCache():textureForKey(popupPath) ~= nil))
            texture_demo.done = arrived and "backdrop shown, popup released" or "popup released, backdrop missing"
        end),
    }))
end

return texture_demo
