-- vorn demo: a small game loop that shows what the core offers so far.
-- It builds a scene, moves a "player" node on a scheduled function, reacts
-- to background/foreground, registers an exit handler and quits after a few
-- seconds of game time.

function __G__TRACKBACK__(msg)
    print("[demo] script error: " .. tostring(msg))
    print(debug.traceback())
    return msg
end

print("[demo] start file: " .. tostring(__LUA_STARTUP_FILE__))

local util = require("util")
local net_demo = require("net_demo")
local update_demo = require("update_demo")

local director = CCDirector:sharedDirector()
local winSize = director:getWinSize()
print(string.format("[demo] window %dx%d", winSize.width, winSize.height))

local scene = CCScene:create()
local layer = CCLayer:create()
scene:addChild(layer)

local player = CCNode:create()
player:setTag(7)
player:setPosition(ccp(0, winSize.height / 2))
layer:addChild(player, 1, 7)

layer:registerScriptHandler(function(event)
    print("[demo] layer event: " .. event)
end)

director:runWithScene(scene)
require("scene_demo").start(scene)
local texture_demo = require("texture_demo")
texture_demo.start(scene)
local layout_demo = require("layout_demo")
layout_demo.start(scene)
local armature_demo = require("armature_demo")
armature_demo.start(scene)
require("richtext_demo").start(scene)
require("effects_demo").start(scene)
local lists_demo = require("lists_demo").start(scene)
local screens_demo = require("screens_demo")
screens_demo.start(scene)
local builder_demo = require("builder_demo")
builder_demo.start(scene)

-- Messages travel as packed binary records; show one round trip.
local record = struct.pack("<I2I4s", 42, 1000, "hello")
local id, value, text = struct.unpack("<I2I4s", record)
print(string.format("[demo] packed %d bytes: id=%d value=%d text=%s", #record, id, value, text))

-- File digests, as the updater checks downloaded files.
print("[demo] md5 of the start file: " .. tostring(FuncHelperUtil:MD5File(__LUA_STARTUP_FILE__)))

-- Bit operations and zlib for the game's own data (binary-safe).
local tools, bits = CCTools:sharedInstance(), GameTools:getInstance()
local raw = "vorn\0demo\0" .. string.rep("level-data ", 8)
local packed = tools:zip_compress(raw, #raw, 0)
print(string.format("[demo] bit_xor(0xF0F0, 0x0FF0) = %d, zlib %d -> %d bytes, round trip ok: %s",
    bits:bit_xor(0xF0F0, 0x0FF0), #raw, #packed, tostring(tools:zip_uncompress(packed, #packed, 0) == raw)))

-- Path finding on a map image, answered by the worker a frame or so later.
local pathAnswered = false
local request = PathFinder:getInstance():inquirePath("maps/demo_map.png", true, ccp(1, 0), ccp(12, 0), true,
    function(ok, result)
        pathAnswered = true
        if not ok then print("[demo] no path around the wall") return end
        local points = {}
        for i = 0, result:getStepCount() - 1 do
            local p = result:getStep(i)
            points[#points + 1] = string.format("(%d,%d)", p.x, p.y)
        end
        print("[demo] path around the wall, turning points: " .. table.concat(points, " "))
    end)
print("[demo] asked for path " .. request)

-- The demo server's port comes from the run command (tools/run-demo.sh).
local port = tonumber(os.getenv("VORN_DEMO_PORT") or "")
if port then
    net_demo.start("127.0.0.1", port)
else
    net_demo.done = "no server configured"
    print("[demo] net: no demo server (VORN_DEMO_PORT is not set)")
end
-- The update server's address comes from the run command too.
local updateUrl = os.getenv("VORN_DEMO_UPDATE_URL")
if updateUrl then
    update_demo.start(updateUrl)
else
    update_demo.done = "no update server configured"
    print("[demo] update: no update server (VORN_DEMO_UPDATE_URL is not set)")
end
local startTick = FuncHelperUtil:getTickCount()

local elapsed, ticks = 0, 0
local entry
entry = director:getScheduler():scheduleScriptFunc(function(dt)
    elapsed = elapsed + dt
    ticks = ticks + 1
    local p = player:getPosition()
    player:setPosition(ccp(util.wrap(p.x + 120 * dt, winSize.width), p.y))
    if ticks % 30 == 0 then
        print(string.format("[demo] t=%.2fs player x=%.1f", elapsed, player:getPositionX()))
    end
    -- A few seconds of play, the path answer in and the network round done
    -- (workers and the server may lag behind frames run back to back with
    -- --fast: give up after 20 s of real time).
    local waited = (FuncHelperUtil:getTickCount() - startTick) % 4294967296
    if elapsed >= 3.0 and ((pathAnswered and net_demo.done and update_demo.done and texture_demo.done
                            and layout_demo.done and armature_demo.done and lists_demo.done and screens_demo.done
                            and builder_demo.done)
                           or waited >= 20000) then
        print("[demo] textures: " .. tostring(texture_demo.done or "timed out"))
        print("[demo] layout: " .. tostring(layout_demo.done or "timed out"))
        print("[demo] armature: " .. tostring(armature_demo.done or "timed out"))
        print("[demo] screens: " .. tostring(screens_demo.done or "timed out"))
        print("[demo] builder: " .. tostring(builder_demo.done or "timed out"))
        print("[demo] net: " .. tostring(net_demo.done or "timed out"))
        print("[demo] update: " .. tostring(update_demo.done or "timed out"))
        director:getScheduler():unscheduleScriptEntry(entry)
        print("[demo] done, ending the director")
        director:endToLua()
    end
end, 0, false)

local center = CCNotificationCenter:sharedNotificationCenter()
center:registerScriptObserver(layer, function() print("[demo] entered background") end, "APP_ENTER_BACKGROUND")
center:registerScriptObserver(layer, function() print("[demo] back in foreground") end, "APP_ENTER_FOREGROUND")

ExitHelper:getInstance():addExitExcute(function()
    print(string.format("[demo] exit handler: %d ticks, %.2fs of game time", ticks, elapsed))
end)
