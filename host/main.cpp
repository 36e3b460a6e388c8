// vorn-host: the headless shell. It plays the Java shell's part — native-init
// with a window size, the frame loop at the animation interval, touches,
// exit — and runs a game's res/ folder.
//
// Touches: --touch "PHASE:ID:X,Y@FRAME; ..." (repeatable) plays touches as
// the platform would deliver them: each step is injected into the touch
// dispatcher at the start of frame FRAME (1-based), before that frame's
// scheduler tick. Positions are world (design) coordinates, origin at the
// lower left. PHASE is began, moved, ended, cancelled, or tap (a began at
// FRAME and an ended at FRAME + 1). See engine/director/TouchScript.h.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "core/app/ApplicationHost.h"
#include "core/base/SingletonManager.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/TouchScript.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

namespace {

std::atomic<bool> g_interrupted{false};

void onSignal(int) { g_interrupted.store(true); }

const char* kHelp =
    "usage: vorn-host --res DIR [options]\n"
    "\n"
    "Runs a game's res/ folder headless: creates the application host with a\n"
    "window size, runs the start-up script scripts/main.lua (found through the\n"
    "search paths; DIR and \"res/\" are searched), then the frame loop. The run\n"
    "ends when the scripts end the director, on Ctrl-C, or after --frames or\n"
    "--seconds; the director's purge then runs the exit sequence (services'\n"
    "onEngineExit, the scripts' exit handlers, teardown).\n"
    "\n"
    "options:\n"
    "  --res DIR        the game's res/ folder (required)\n"
    "  --writable DIR   the writable path (default: ./writable/)\n"
    "  --size WxH       window size in pixels (default 960x640)\n"
    "  --frames N       stop after N frames\n"
    "  --seconds S      stop after S seconds of wall-clock time\n"
    "  --fast           run frames back to back; each still advances time by\n"
    "                   exactly one animation interval (deterministic)\n"
    "  --touch STEPS    play touches: \"PHASE:ID:X,Y@FRAME; ...\" with PHASE\n"
    "                   began, moved, ended, cancelled or tap (began at FRAME,\n"
    "                   ended at FRAME+1); X,Y in design coordinates (origin\n"
    "                   lower left); injected at the start of frame FRAME\n"
    "                   (1-based). Repeatable.\n"
    "  --help           this text\n"
    "\n"
    "Script modules opened at start-up: the engine bindings (CCDirector,\n"
    "CCNode, CCLayer, CCLayerColor, CCScene, CCScheduler, CCFileUtils,\n"
    "CCNotificationCenter, the actions (CCSequence, CCMoveTo, CCFadeIn, ...),\n"
    "touches (CCTouch, CCTouchDispatcher:injectTouch), value types), LuaProxy, struct (pack/unpack/size), lpeg, UIInterface,\n"
    "\"protobuf.c\" (require it: protocol-buffer wire-format encode/decode of\n"
    "varints, zigzag, fixed32/64, floats, length-delimited fields and whole\n"
    "messages as {field, wiretype, value} lists), qvtr, TableViewVertical.\n"
    "\n"
    "Exit status: 0 after a clean run; 1 when the start-up script is missing\n"
    "or raised an error, or a script error happened during the run; 2 on bad\n"
    "options.\n";

bool parseSize(const char* text, int* w, int* h) {
    return sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string res, writable;
    int width = 960, height = 640;
    long frames = -1;
    double seconds = -1;
    bool fast = false;
    std::vector<engine::TouchScript::Step> touches;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "vorn-host: %s needs a value\n", name);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            fputs(kHelp, stdout);
            return 0;
        } else if (a == "--res") {
            res = value("--res");
        } else if (a == "--writable") {
            writable = value("--writable");
        } else if (a == "--size") {
            if (!parseSize(value("--size"), &width, &height)) {
                fprintf(stderr, "vorn-host: --size wants WxH, for example 960x640\n");
                return 2;
            }
        } else if (a == "--frames") {
            frames = strtol(value("--frames"), nullptr, 10);
            if (frames <= 0) { fprintf(stderr, "vorn-host: --frames wants a positive number\n"); return 2; }
        } else if (a == "--seconds") {
            seconds = strtod(value("--seconds"), nullptr);
            if (seconds <= 0) { fprintf(stderr, "vorn-host: --seconds wants a positive number\n"); return 2; }
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--touch") {
            std::string error;
            if (!engine::TouchScript::parse(value("--touch"), touches, &error)) {
                fprintf(stderr, "vorn-host: --touch: %s\n", error.c_str());
                return 2;
            }
        } else {
            fprintf(stderr, "vorn-host: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (res.empty()) {
        fputs(kHelp, stderr);
        return 2;
    }
    res = absolute(res);
    while (res.size() > 1 && res.back() == '/') res.pop_back();
    if (!isDirectory(res)) {
        fprintf(stderr, "vorn-host: no such folder: %s\n", res.c_str());
        return 2;
    }

    // Files resolve under DIR itself and, through the start-up sequence's
    // "res/" search path, under DIR's parent.
    engine::CCFileUtils* files = engine::CCFileUtils::sharedFileUtils();
    files->setResourceRoot(res.substr(0, res.find_last_of('/') + 1));
    files->addSearchPath(res + "/");
    if (!writable.empty()) files->setWritablePath(absolute(writable));

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    ApplicationHost* host = ApplicationHost::nativeInit(width, height);
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    engine::LuaStack* stack = engine::LuaEngine::defaultEngine()->getLuaStack();
    int status = 0;
    if (!host || host->startupResult() != 0) {
        fprintf(stderr, "vorn-host: start-up script failed: %s\n",
                stack && !stack->lastError().empty() ? stack->lastError().c_str()
                                                     : (host ? host->startupFile().c_str() : "no host"));
        status = 1;
        director->end();
    }

    engine::TouchScript::install(touches);

    const double interval = director->getAnimationInterval();
    const auto frameTime = std::chrono::duration<double>(interval);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    long frame = 0;
    while (!director->isPurged()) {
        bool stop = g_interrupted.load() || (frames > 0 && frame >= frames) ||
                    (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds);
        if (stop) director->end();
        director->stepFrame(static_cast<float>(interval));
        ++frame;
        if (!fast) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
            std::this_thread::sleep_until(next);
        }
    }
    if (status == 0 && stack && stack->errorCount() > 0) {
        fprintf(stderr, "vorn-host: %d script error(s) during the run; last: %s\n", stack->errorCount(),
                stack->lastError().c_str());
        status = 1;
    }
    printf("vorn-host: %ld frames, exit status %d\n", frame, status);
    // Teardown as at library unload: the host's purges, the services in
    // creation order, then the Lua state (its finalizers free script-owned values).
    engine::TouchScript::uninstall();
    delete host;
    Base::SingletonManager::sharedInstance()->destroySingleton();
    engine::ScriptEngineManager::purgeSharedManager();
    return status;
}
