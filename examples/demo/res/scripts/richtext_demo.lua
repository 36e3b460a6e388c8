-- Rich-text demo: a chat window (CCSRichText) in the lower left corner. It
-- shows the demo server's messages as chat lines (a coloured sender line,
-- the text, a face and a "[reply]" link), a few lines of its own with faces,
-- a gem image and a wrapped long line, and a player's own right-aligned
-- message. Once the lines are in, it taps the link and the face (through
-- the touch dispatcher's injection entry) and prints the taps it gets.
local richtext_demo = { done = nil }

local function say(fmt, ...)
    print("[chat] " .. string.format(fmt, ...))
end

local kinds = { [0] = "view", [1] = "text", [2] = "face or image", [3] = "armature", [4] = "avatar" }
local WHITE, YELLOW, CYAN, GREEN = 0xFFFFFF, 0xFFDD55, 0x66DDFF, 0x66FF66

local chat

-- A message from the server as markup: the text from outside goes into an
-- attribute, escaped, so it can never become markup itself.
local function escape(text)
    return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;"))
end

function richtext_demo.receive(id, text)
    if not chat then return end
    chat:appendXmlContent(string.format(
        '<m><text value="%s [smile] " color="%d"/><text value="[reply]" color="%d" tag="%d" underLine="true"/></m>',
        escape(text), WHITE, GREEN, 100 + id), WHITE, string.format('<p><text value="server #%d" color="%d"/></p>', id, CYAN),
        nil, false)
    chat:reloadData()
    say("server message %d shown (%d messages in the window)", id, chat:getCurLineCount())
    if not richtext_demo.linkTapped and richtext_demo.tapTag then
        richtext_demo.linkTapped = richtext_demo.tapTag(100 + id)
    end
end

-- Server messages reach the chat beside the network demo's own handler.
local function listenToServer()
    local original = VornMsgProcessHandler.registerScriptHandler
    rawset(VornMsgProcessHandler, "registerScriptHandler", function(self, handler)
        return original(self, function(event, index, data, length, id, ...)
            if event == "netmsg" and data then richtext_demo.receive(id, data:gsub("%z", " ")) end
            return handler(event, index, data, length, id, ...)
        end)
    end)
end

function richtext_demo.start(scene)
    local group = TouchGroup:create()
    scene:addChild(group, 30)
    chat = CCSRichText:create(420, 260)
    chat:setPosition(ccp(230, 150))
    chat:setTag(1)
    chat:setFontSize(18)
    chat:setSegmentSpacing(12)
    chat:setBackGroundColorType(1)
    chat:setBackGroundColor(ccc3(20, 24, 40))
    chat:setBackGroundColorOpacity(200)
    group:addWidget(chat)

    local faces = CCSpriteFrameCache:sharedSpriteFrameCache()
    faces:addSpriteFramesWithFile("images/demo_atlas.plist")
    chat:setParseFaceHandler(function(name)
        local frame = ({ smile = "gem.png", hero = "hero.png" })[name]
        if not frame then return nil end
        if not faces:spriteFrameByName(frame) then  -- released by a texture purge
            faces:addSpriteFramesWithFile("images/demo_atlas.plist")
        end
        local face = ImageView:create(frame, UI_TEX_TYPE_PLIST)
        face:setScale(0.5)
        return face
    end)
    chat:setClickHandler(function(node, x, y, kind, tag)
        say("tap on the %s (kind %d, tag %d) at (%d, %d)", kinds[kind] or "?", kind, tag, x, y)
        richtext_demo.taps = (richtext_demo.taps or 0) + 1
    end)

    chat:appendContent("Welcome to the chat [smile] faces sit inline with the text.", YELLOW, 0, "System", nil, false)
    chat:appendXmlContent('<m><text value="Found a gem: "/><image path="gem.png" type="1" tag="5"/>'
        .. '<text value=" tap it!" color="16768341"/></m>', WHITE, nil, nil, false)
    chat:appendContent("A long line wraps at the window's width, even with longwordswithoutanyspacesinthem,"
        .. " and CJK text \228\184\173\230\150\135\229\146\140\230\156\172\229\156\176\229\173\151 too.", WHITE)
    chat:appendContent("Mine, right-aligned [hero]", GREEN, 0, "me", nil, true)
    chat:appendContent("<b>not markup", WHITE)  -- malformed markup shows as it is
    chat:reloadData()
    say("chat window: %d messages, line budget %d units", chat:getCurLineCount(), chat:getMaxLineLength())
    listenToServer()

    -- Taps on an element found by its tag (the gem image is 5, a reply
    -- link 100 + message id), then on the empty top of the window.
    local touches = CCDirector:sharedDirector():getTouchDispatcher()
    local function tapAt(at)
        touches:injectTouch(CCTOUCHBEGAN, 9, at.x, at.y)
        touches:injectTouch(CCTOUCHENDED, 9, at.x, at.y)
    end
    local function tapTag(tag)
        local w = UIHelper:seekWidgetByTag(chat, tag)
        if not w then return false end
        tapAt(w:convertToWorldSpace(ccp(w:getSize().width / 2, w:getSize().height / 2)))
        return true
    end
    richtext_demo.tapTag = tapTag
    local steps = {
        CCDelayTime:create(1.5),
        CCCallFunc:create(function()
            tapTag(5)
            chat:showTop()
            tapAt(chat:convertToWorldSpace(ccp(chat:getSize().width / 2, 4)))
            chat:showBottom()
            richtext_demo.done = string.format("%d messages, %d taps", chat:getCurLineCount(), richtext_demo.taps or 0)
            say("%s", richtext_demo.done)
        end),
    }
    group:runAction(CCSequence:create(steps))
    return chat
end

return richtext_demo
