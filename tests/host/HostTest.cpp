/*
 * Runs the host executable as a child process on the demo or on small Lua games written into
 * temporary folders, then judges it from outside by its exit status and printed text. Most runs go
 * through runHost(), which blocks until the host has ended; the interrupt test forks by hand
 * because it needs the process id while the game is still running. Exit status 0 stands for a
 * clean run, 1 for a failed script and 2 for a refused command line. Script prints and host
 * messages share one output string, so a check can also compare their order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/platform/CCImage.h"
#include "tests/support/TestSupport.h"

namespace {

// The status stays -1 when the command could not be started or did not exit normally, so it can't
// match the 0, 1 or 2 a test expects.
struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// The arguments pass through a shell unescaped. A caller has to quote a value that holds a
// semicolon, as the --touch and --keyboard lists do, or the shell would end the command there.
RunResult runHost(const std::string& args) {
    RunResult r;
    // popen() pipes only standard output, so the shell merges standard error into it; the script
    // errors and host messages the tests look for would otherwise be missed.
    std::string cmd = std::string(VORN_HOST_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose() returns a wait status, not the exit code: on Linux an exit code of 1 arrives as 256
    // and has to be unpacked. It comes after the read loop has reached end of file, so the whole
    // output is in hand by then.
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace

// One run covers many features, since each part of the demo script reports its own line. The 2000
// frames are only an upper bound: the run is expected to end because the script ends the director.
TEST(HostTest, DemoPlaysToItsEndAndRunsTheExitSequence) {
    vorn_test::TempDir writable;
    const std::string shot = writable.path() + "/demo.png";
    // The number before the colon picks the frame to capture, the rest is the target path; the
    // host confirms both in its output.
    RunResult r = runHost("--res " + vorn_test::sourceDir() + "/examples/demo/res --fast --frames 2000 --writable " +
                          writable.path() + " --screenshot 150:" + shot);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[demo] start file: " + vorn_test::sourceDir() +
                                               "/examples/demo/res/scripts/main.lua"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[demo] done, ending the director")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[demo] path around the wall, turning points: (5,4)")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("round trip ok: true")) << r.output;
    // The scene part: actions run and the injected tap presses the button.
    EXPECT_NE(std::string::npos, r.output.find("[scene] button released; presses: 1")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[scene] sequence done after")) << r.output;
    // The script ended the run (3 s of game time), well before the frame limit.
    EXPECT_NE(std::string::npos, r.output.find("[demo] exit handler: ")) << r.output;
    // Here the text must be absent: a script error fails the test even if the expected lines were
    // all printed.
    EXPECT_EQ(std::string::npos, r.output.find("script error")) << r.output;
    // Textures: the atlas, the background load and the released popup.
    EXPECT_NE(std::string::npos, r.output.find("[textures] hero 48x48, gem 24x32 (stored rotated in the atlas: true)"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[demo] textures: backdrop shown, popup released")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[textures] popup texture still cached: false")) << r.output;
    // The screenshot shows the scene: many colours, the hero's blue among them.
    EXPECT_NE(std::string::npos, r.output.find("vorn-host: screenshot of frame 150: " + shot)) << r.output;
    engine::CCImage* image = new engine::CCImage();
    ASSERT_TRUE(image->initWithImageFile(shot));
    // The loop below steps four bytes per pixel, so any other layout would make it read wrong
    // colours or run past the buffer. That is why this check stops the test instead of only
    // recording a failure.
    ASSERT_EQ(4, image->getBytesPerPixel());
    // Each pixel is packed into one number without its alpha, so pixels that differ only in alpha
    // count as one colour. The hero's blue (40, 120, 220) becomes 0x2878DC.
    std::set<uint32_t> colours;
    bool heroBlue = false;
    const unsigned char* p = image->getData();
    for (int i = 0; i < image->getWidth() * image->getHeight(); ++i) {
        colours.insert(uint32_t(p[4 * i]) << 16 | uint32_t(p[4 * i + 1]) << 8 | p[4 * i + 2]);
        heroBlue = heroBlue || (p[4 * i] == 40 && p[4 * i + 1] == 120 && p[4 * i + 2] == 220);
    }
    image->release();
    // A blank or single-colour picture would give a set of size 1, so this bound shows that a real
    // scene was drawn without tying the test to exact pixels.
    EXPECT_GT(colours.size(), 50u);
    EXPECT_TRUE(heroBlue);
}

// Covers three moments of failure: an error while main.lua runs, a main.lua that does not exist,
// and an error raised later from a scheduled function. Each has to give exit status 1 and name its
// cause.
TEST(HostTest, ScriptErrorsAndMissingScriptsExitNonZero) {
    vorn_test::TempDir game;
    game.write("bad/res/scripts/main.lua", "local x = nil\nx.field = 1\n");
    RunResult bad = runHost("--res " + game.path() + "/bad/res --fast --frames 5 --writable " + game.path() + "/w");
    EXPECT_EQ(1, bad.status) << bad.output;
    EXPECT_NE(std::string::npos, bad.output.find("attempt to index")) << bad.output;

    // Writing an unrelated file gives the run a resource folder that exists but has no main
    // script, so the message has to name the script path.
    game.write("empty/res/readme.txt", "no scripts here");
    RunResult missing = runHost("--res " + game.path() + "/empty/res --fast --frames 5 --writable " + game.path() + "/w");
    EXPECT_EQ(1, missing.status) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("scripts/main.lua")) << missing.output;

    // The start-up script itself succeeds here. The error comes from a function scheduled with
    // interval 0, which runs on the frames, so the host has to remember it until the run ends.
    game.write("late/res/scripts/main.lua",
               "CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function() error('late failure') end, 0, false)\n");
    RunResult late = runHost("--res " + game.path() + "/late/res --fast --frames 3 --writable " + game.path() + "/w");
    EXPECT_EQ(1, late.status) << late.output;
    EXPECT_NE(std::string::npos, late.output.find("late failure")) << late.output;
}

TEST(HostTest, ErrorsFromBindingsAreCountedAndShownWithTheirText) {
    // A nil where a binding takes a string, raised in the start-up script and
    // in a scheduled function, with and without a game's __G__TRACKBACK__.
    const std::string traceback = "function __G__TRACKBACK__(msg) print('TRACE: ' .. tostring(msg)) return msg end\n";
    struct Case {
        const char* name;
        std::string script;
        const char* hostLine;  // what the host says about it
    } cases[] = {
        {"startup", "CCFileUtils:sharedFileUtils():fullPathForFilename(nil)\n", "start-up script failed: "},
        {"startup-traced", traceback + "CCFileUtils:sharedFileUtils():isFileExist(nil)\n", "start-up script failed: "},
        {"scheduled",
         "CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function() CCString:create(nil) end, 0, false)\n",
         "script error(s) during the run; last: "},
        {"scheduled-traced",
         traceback + "CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function() "
                     "CCFileUtils:sharedFileUtils():addSearchPath(nil) end, 0, false)\n",
         "script error(s) during the run; last: "},
    };
    // The cases share one folder, but each writes its script below its own name, so no case picks
    // up another's main.lua.
    vorn_test::TempDir game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.write(std::string(c.name) + "/res/scripts/main.lua", c.script);
        RunResult r = runHost("--res " + game.path() + "/" + c.name + "/res --fast --frames 3 --writable " +
                              game.path() + "/w");
        EXPECT_EQ(1, r.status) << r.output;
        size_t line = r.output.find(c.hostLine);
        // This has to stop the test on failure, because the position found is the starting point
        // of the next search.
        ASSERT_NE(std::string::npos, line) << r.output;
        // Searching from the host's own line keeps an earlier copy of the text, such as one
        // printed by the traceback function, from satisfying the check. The nil is argument 2
        // because the colon call passes the object or class itself as argument 1.
        EXPECT_NE(std::string::npos, r.output.find("argument #2 is 'nil'; 'string' expected.", line)) << r.output;
        EXPECT_EQ(std::string::npos, r.output.find("C++ exception")) << r.output;
        // Only the scripts that define the traceback function contain this word, so the script
        // text itself tells which cases must show its output.
        if (c.script.find("TRACKBACK") != std::string::npos) {
            EXPECT_NE(std::string::npos, r.output.find("TRACE: ")) << r.output;
        }
    }
}

// The lines a script printed with the prefix "[t] ", in order.
std::vector<std::string> scriptLines(const std::string& output) {
    // With "[t] tick @1" and a newline at position 11, the tag starts at 0 and the text kept is 11
    // - 0 - 4 = 7 characters, "tick @1". A last line without a newline is taken up to the end of
    // the output, and the search then starts at the end and stops.
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = output.find("[t] ", at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        lines.push_back(output.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4));
        at = end == std::string::npos ? output.size() : end;
    }
    return lines;
}

// The script stamps each event with the director's frame count, which stands still in the
// background, while the options count slots, which go on. Slot 7 is therefore stamped @3: only
// slots 1, 2 and 6 were stepped before it.
TEST(HostTest, BackgroundForegroundKeyboardAndPlatformValuesFromTheCommandLine) {
    vorn_test::TempDir game;
    game.write("res/scripts/main.lua",
               "local director = CCDirector:sharedDirector()\n"
               "local nc = CCNotificationCenter:sharedNotificationCenter()\n"
               "anchor = CCNode:create()\n"
               "anchor:retain()\n"
               "local function note(text) print('[t] ' .. text .. ' @' .. director:getTotalFrames()) end\n"
               "nc:registerScriptObserver(anchor, note, 'APP_ENTER_BACKGROUND')\n"
               "nc:registerScriptObserver(anchor, note, 'APP_ENTER_FOREGROUND')\n"
               "director:getScheduler():scheduleScriptFunc(function() note('tick') end, 0, false)\n"
               "VornKeyboardManager:sharedInstance():registerScriptEditBoxHandler(\n"
               "  function(event, height) note(event .. ' ' .. height) end)\n"
               "VornUpdater:getInstance():setVersion('1.0.0.0')\n"
               "print('[t] upgrade folder ' .. VornUpdater:getInstance():upgradePath():match('upgrade/.*'))\n");
    // The fractional heights show that scripts receive whole numbers: 310.7 arrives as 310 and
    // 200.5 as 200. The upgrade folder is expected to follow --version-name, although the script
    // sets another version first.
    RunResult r = runHost("--res " + game.path() + "/res --fast --frames 8 --background 3 --foreground 6"
                          " --keyboard \"open:720x310.7@2; close@7; didShow:200.5x800@8\""
                          " --version-name 2.5.1 --version-code 251 --package-name com.example.game --writable " +
                          game.path() + "/w");
    EXPECT_EQ(0, r.status) << r.output;
    // Slots 3 to 5 are spent in the background: no frame is stepped there.
    std::vector<std::string> expected = {
        "upgrade folder upgrade/2.5.1/",
        "tick @1",
        "keyboardWillShow 310 @1", "keyboardDidShow 310 @1", "tick @2",
        "APP_ENTER_BACKGROUND @2",
        "APP_ENTER_FOREGROUND @2", "tick @3",
        "keyboardWillHide 310 @3", "keyboardDidHide 310 @3", "tick @4",
        "keyboardDidShow 200 @4", "tick @5",
        "tick @6",  // the purge frame
    };
    // Comparing the whole list checks the order too, and fails on a missing, extra or repeated
    // event.
    EXPECT_EQ(expected, scriptLines(r.output)) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("platform values: package com.example.game, version 2.5.1 (251)"))
        << r.output;
    // Eight frames and the purge frame make 9; the three background slots 3, 4 and 5 leave 6
    // stepped.
    EXPECT_NE(std::string::npos, r.output.find("9 frames, 6 stepped")) << r.output;

    // Each entry breaks one rule: a slot below 1, a slot that is no number, an open without a
    // size, an unknown event, a missing slot, and a version code that is no whole number.
    const char* const bad[] = {"--background 0", "--foreground x", "--keyboard \"open@2\"",
                               "--keyboard \"shake:1x1@2\"", "--keyboard \"close@\"", "--version-code 1.5"};
    for (const char* b : bad)
        EXPECT_EQ(2, runHost("--res " + game.path() + "/res --fast --frames 1 " + b).status) << b;
}

// The script never asks to end, so only the frame limit can stop the run, and the exit handler
// still has to be called.
TEST(HostTest, FrameLimitEndsTheRunThroughThePurge) {
    vorn_test::TempDir game;
    game.write("res/scripts/main.lua",
               "ExitHelper:getInstance():addExitExcute(function() print('exit handler ran') end)\n");
    RunResult r = runHost("--res " + game.path() + "/res --fast --frames 10 --writable " + game.path() + "/w");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("exit handler ran")) << r.output;

    RunResult help = runHost("--help");
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.output.find("--frames N")) << help.output;
    EXPECT_EQ(2, runHost("--bogus").status);
}

TEST(HostTest, InterruptEndsTheRunThroughThePurge) {
    vorn_test::TempDir game;
    // The flush matters because standard output is a file here and would be buffered; the parent
    // could wait in vain for the word while the game runs.
    game.write("res/scripts/main.lua",
               "ExitHelper:getInstance():addExitExcute(function() print('exit handler ran') end)\n"
               "local ticks = 0\n"
               "CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function()\n"
               "  ticks = ticks + 1\n"
               "  if ticks == 5 then print('running') io.stdout:flush() end\n"
               "end, 0, false)\n");
    std::string out = game.path() + "/out.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both descriptors refer to the same open file and share its offset, so normal output and
        // errors follow each other instead of overwriting.
        dup2(fd, 1);
        dup2(fd, 2);
        std::string res = game.path() + "/res", writable = game.path() + "/w";
        // No --frames is passed, so the game keeps running until the signal arrives.
        execl(VORN_HOST_EXE, VORN_HOST_EXE, "--res", res.c_str(), "--writable", writable.c_str(), (char*)nullptr);
        // Reached only when execl() fails. _exit() leaves without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    // Wait (bounded) until the game is in its frame loop, then interrupt it.
    bool running = false;
    // 600 rounds of 50 ms bound the wait to about 30 seconds.
    for (int i = 0; i < 600 && !running; ++i) {
        running = vorn_test::readFile(out).find("running") != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(running) << vorn_test::readFile(out);
    kill(pid, SIGINT);
    int raw = 0;
    ASSERT_EQ(pid, waitpid(pid, &raw, 0));
    std::string output = vorn_test::readFile(out);
    // A process that SIGINT kills by its default action does not count as exited, so this shows
    // that the host took the signal and ended by itself.
    ASSERT_TRUE(WIFEXITED(raw)) << output;
    EXPECT_EQ(0, WEXITSTATUS(raw)) << output;
    EXPECT_NE(std::string::npos, output.find("exit handler ran")) << output;
}

// A tap has to arrive as a began and an ended event at the same point, while a lone began gives
// just that event. The handler returns true so that the layer claims the touch and is sent its end
// as well.
TEST(HostTest, TouchOptionPlaysTouchesIntoTheRunningScene) {
    vorn_test::TempDir dir;
    dir.write("res/scripts/main.lua",
              "local scene = CCScene:create()\n"
              "local layer = CCLayer:create()\n"
              "scene:addChild(layer)\n"
              "layer:registerScriptTouchHandler(function(event, x, y)\n"
              "  print(string.format('touch %s %d,%d frame %d', event, x, y, frames)) return true end, false, 0, true)\n"
              "layer:setTouchEnabled(true)\n"
              "frames = 0\n"
              "CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function() frames = frames + 1 end, 0, false)\n"
              "CCDirector:sharedDirector():runWithScene(scene)\n");
    RunResult r = runHost("--res " + dir.path() + "/res --fast --frames 6 --touch \"tap:1:10,20@2; began:2:30,40@4\"");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("touch began 10,20")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("touch ended 10,20")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("touch began 30,40")) << r.output;
    // Output is collected in the order it was printed, so the smaller offset is the earlier event.
    EXPECT_LT(r.output.find("touch began 10,20"), r.output.find("touch ended 10,20")) << r.output;

    RunResult bad = runHost("--res " + dir.path() + "/res --fast --frames 2 --touch \"poke:1:1,1@1\"");
    EXPECT_EQ(2, bad.status) << bad.output;
}
