-- The demo's update part: check the demo update server's version file, fetch
-- the new and changed files (AutoUpgradeHelper), then download and unpack a
-- zip pack (NewResUpdater), printing every event on the way.
-- The server is tools/demo_update/serve_update.py; the run command passes
-- its address.
local update_demo = {}

-- done: nil while running, then "ok" or the reason it stopped early.
update_demo.done = nil

local function say(fmt, ...) print("[demo] update: " .. string.format(fmt, ...)) end

local function readFile(path)
    local data, length = CCTools:sharedInstance():getFileData(path, "rb", 0)
    if not data or length == 0 then return nil end
    return (data:gsub("%s+$", ""))
end

local function startPack(baseUrl)
    local updater = NewResUpdater:getInstance()
    updater:initPath()
    local progressShown = false
    updater:setZipProgressFun(function(done, count)
        say("unpacked %d of %d entries", done, count)
    end)
    updater:setDownCompleteFun(function(state, done, total)
        if state == "progress" then
            -- Reported every frame while the download lasts: show it once.
            if not progressShown then say("pack: downloading (%d of %d bytes)", done, total) end
            progressShown = true
            return
        end
        say("pack: %s (%d of %d bytes)", state, done, total)
        if state == "success" then
            updater:stop()
            -- The pack's folder is searched after the game's own files.
            say("banner from the pack: %s", tostring(readFile("update_demo/banner.txt")))
            update_demo.done = "ok"
        elseif state ~= "startDown" and state ~= "zipCompressStart" then
            updater:stop()
            update_demo.done = "pack failed: " .. state
        end
    end)
    updater:start()
    -- An empty digest accepts any complete download.
    updater:startDownZip("pack.zip", baseUrl .. "/pack.zip", "")
end

function update_demo.start(baseUrl)
    local helper = AutoUpgradeHelper:getInstance()
    local started = helper:checkUpgrade(baseUrl .. "/version.xml", function(code, localVersion, remoteVersion, needed)
        say("check: code %d, local version %d, server version %d, upgrade needed: %s", code, localVersion,
            remoteVersion, tostring(needed))
        if code ~= 0 then
            update_demo.done = "check failed (" .. code .. ")"
            return
        end
        if not needed then
            startPack(baseUrl)
            return
        end
        helper:startUpgrade(function(event, code, total, done, url)
            if event == "download" then
                say("file %d of %d: %s (code %d)", done, total, url, code)
                return
            end
            -- ("result", failures, total, downloaded)
            say("files: %d of %d downloaded, %s", done, total, code == 0 and "all in place" or "some failed")
            local notes = readFile(helper:upgradePath() .. "news/today.txt")
            say("news from the update: %s", tostring(notes))
            startPack(baseUrl)
        end)
    end)
    if not started then update_demo.done = "check refused" end
end

return update_demo
