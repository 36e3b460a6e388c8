-- The demo's network part: log in to the demo server (tools/demo_server.py),
-- show what it sends (one message compressed, one with the extra word),
-- survive the server closing the connection, reconnect, and check an echo.
local net_demo = {}

local LOGIN, WELCOME, ECHO = 1, 2, 9
local INDEX = 1

-- done: nil while running, then "ok" or the reason it stopped early.
net_demo.done = nil

function net_demo.start(host, port)
    local handler = VornMsgProcessHandler:getInstance()
    local sessions = 0
    local function say(fmt, ...) print("[demo] net: " .. string.format(fmt, ...)) end

    handler:registerScriptHandler(function(event, index, data, length, id, msgType, extra)
        if event == "connect_success" then
            sessions = sessions + 1
            say("connected to %s:%d (session %d)", host, port, sessions)
            handler:sendMessage(INDEX, LOGIN, 0, "hero", 4)
        elseif event == "connect_fail" then
            say("could not reach the demo server")
            net_demo.done = "no server"
        elseif event == "connect_broken" then
            say("the server closed the connection; reconnecting")
            handler:reconnectToServer(index)
        elseif event == "netmsg" then
            local text = length > 60 and (data:sub(1, 57) .. "...") or data
            say("message %d (%d bytes, type %d, extra %d): %s", id, length, msgType, extra,
                text:gsub("\n", " "))
            if id == WELCOME and sessions > 1 then
                handler:sendMessage(INDEX, ECHO, 0, "ping\0pong", 9)
            elseif id == ECHO then
                say("echo came back whole: %s", tostring(data == "ping\0pong"))
                net_demo.done = "ok"
            end
        end
    end)
    if not handler:connectToServer(INDEX, host, port) then
        net_demo.done = "refused"
    end
end

return net_demo
