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
//
// Frame slots: the loop runs one slot per animation interval (back to back
// with --fast). At the start of slot K (1-based) it applies the
// --background / --foreground / --keyboard events due at K, then steps one
// director frame unless the animation is stopped: in the background no frame
// is stepped (only a requested purge runs), as on the device. --frames counts
// slots. Touches are keyed to the director's own frame count, which stands
// still in the background.
//
// Screenshots: --screenshot K:PATH (repeatable) writes the picture of the
// scene after frame slot K as a PNG (engine/render/CCSoftRenderer.h). A
// path that cannot be written is reported and the run goes on. Without the
// option nothing is rendered.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "engine/render/CCSoftRenderer.h"

#include "core/app/ApplicationHost.h"
#include "core/base/SingletonManager.h"
#include "core/util/TeskPlatformHelper.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCIMEDispatcher.h"
#include "engine/director/TouchScript.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/JniBridge.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

namespace {

// Polled once per pass by the loop in main, so Ctrl-C or SIGTERM ends the run through the
// director's purge and the normal teardown instead of cutting the process off mid-frame.
std::atomic<bool> g_interrupted{false};

// A signal handler may interrupt code at almost any point, so it does no more than store a flag.
// Printing, freeing or calling the director here could re-enter code that was halfway through its
// work.
void onSignal(int) { g_interrupted.store(true); }

// Printed to stdout with status 0 for --help, and to stderr with status 2 when --res is missing.
// The default size is written again as the initial width and height in main, so the two have to be
// changed together.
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
    "  --background K   send the application to the background at the start\n"
    "                   of frame slot K (1-based; --frames counts slots): the\n"
    "                   animation stops and no frames are stepped until\n"
    "                   --foreground. Repeatable.\n"
    "  --foreground K   bring it back at the start of slot K. Repeatable.\n"
    "  --keyboard STEPS soft-keyboard notifications, \"EVENT:WxH@K; ...\" at the\n"
    "                   start of slot K: open:WxH (will show and did show with\n"
    "                   that end frame), close (will hide and did hide), or one\n"
    "                   of willShow, didShow, willHide, didHide with its end\n"
    "                   frame WxH. Repeatable.\n"
    "  --screenshot K:PATH  after frame slot K (1-based), write the picture of\n"
    "                   the scene as a PNG at PATH. Repeatable.\n"
    "  --version-name V the package's version name as Java would report it\n"
    "                   (default 1.0)\n"
    "  --version-code N its version code (default 1)\n"
    "  --package-name P its package name (default org.vorn.demo)\n"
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

// One --background or --foreground option. The events stay in command-line order and are not
// sorted: with "--background 5 --foreground 5" slot 5 first enters the background and then leaves
// it, before its frame is stepped.
struct LifeEvent {
    long slot;
    bool background;  // false: foreground
};

// One step of a --keyboard option. The size stays 0x0 for a close given without one, and
// playKeyboard does not read it for close.
struct KeyboardEvent {
    long slot;
    std::string what;  // open, close, willShow, didShow, willHide, didHide
    float width = 0, height = 0;
};

// Strips spaces and tabs only. Blank text has to return early, because substr would throw on a
// start of npos. For " a b " the bounds are 1 and 3, so three characters are kept: "a b".
std::string trim(const std::string& text) {
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

// Accepts text only if all of it is a positive number, and writes *slot only on success: "12"
// gives 12, while "", "0", "-3" and "12x" are refused.
bool parseSlot(const char* text, long* slot) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // end == text means that no digits were found, and a character left at end means trailing
    // text. A number too large for long comes back from strtol as LONG_MAX and passes, naming a
    // slot that no run gets to.
    if (end == text || *end != '\0' || v <= 0) return false;
    *slot = v;
    return true;
}

// "EVENT[:WxH]@K; ..." -> events appended in the order given.
bool parseKeyboard(const std::string& text, std::vector<KeyboardEvent>& out, std::string* error) {
    size_t start = 0;
    // The bound is <= so that text ending in ';' makes one more pass with an empty step, for which
    // substr at text.size() is still valid. After the last step start becomes size + 1, which ends
    // the loop.
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        // For "close@3; open:960x300@5" the first pass cuts out "close@3" and moves start to 8.
        // The second finds no semicolon, takes the rest and trims its leading blank.
        std::string step = trim(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        start = semi == std::string::npos ? text.size() + 1 : semi + 1;
        // Empty steps are no error, so a trailing semicolon or wholly empty text is accepted and
        // adds nothing.
        if (step.empty()) continue;
        KeyboardEvent e;
        size_t at = step.rfind('@');
        if (at == std::string::npos || !parseSlot(trim(step.substr(at + 1)).c_str(), &e.slot)) {
            *error = "'" + step + "': wants EVENT[:WxH]@FRAME with FRAME >= 1";
            // Steps parsed before the bad one stay in out. That does no harm in main, which exits
            // with status 2 on any failure here.
            return false;
        }
        std::string head = trim(step.substr(0, at));
        // Without a colon this is npos, and substr(0, npos) then takes the whole head, so a plain
        // "close" needs no case of its own.
        size_t colon = head.find(':');
        e.what = trim(head.substr(0, colon));
        bool sized = e.what == "open" || e.what == "willShow" || e.what == "didShow" || e.what == "willHide" ||
                     e.what == "didHide";
        if (!sized && e.what != "close") {
            *error = "'" + step + "': unknown event '" + e.what + "'";
            return false;
        }
        // A size written after close is optional, but it is parsed like the others and must be
        // well formed.
        if (colon != std::string::npos) {
            std::string size = trim(head.substr(colon + 1));
            char* end = nullptr;
            // strtof stops at the first character it cannot use, which has to be the 'x':
            // "960x300" gives 960 and leaves end on "x300", so the height starts one character
            // later.
            e.width = strtof(size.c_str(), &end);
            if (end == size.c_str() || *end != 'x') {
                *error = "'" + step + "': wants a size WxH";
                return false;
            }
            const char* h = end + 1;
            e.height = strtof(h, &end);
            // The height must use up the rest of the text, so "960x300px" is refused. Negative
            // sizes are refused too, while zero is allowed.
            if (end == h || *end != '\0' || e.width < 0 || e.height < 0) {
                *error = "'" + step + "': wants a size WxH";
                return false;
            }
        } else if (sized && e.what != "close") {
            *error = "'" + step + "': " + e.what + " wants a size WxH";
            return false;
        }
        // Appending lets repeated --keyboard options build up one list, and steps due at the same
        // slot are later played in this order.
        out.push_back(e);
    }
    return true;
}

// Runs before the slot's mainLoop call, so what the listeners change is in place when the frame is
// stepped. open and close go through the dispatcher's whole keyboard operations; the other four
// names each send a single notification built here.
void playKeyboard(const KeyboardEvent& e) {
    engine::CCIMEDispatcher* ime = engine::CCIMEDispatcher::sharedDispatcher();
    if (e.what == "close") {
        ime->closeKeyboard();
        return;
    }
    engine::CCRect frame(0, 0, e.width, e.height);
    if (e.what == "open") {
        // The frame has to be set before the keyboard opens, since openKeyboard takes no size of
        // its own.
        ime->setKeyboardFrame(frame);
        ime->openKeyboard();
        return;
    }
    engine::CCIMEKeyboardNotificationInfo info;
    info.end = frame;
    // The begin frame is the end frame moved down by its own height, just below the bottom edge:
    // for 960x300 the keyboard starts at y = -300 and ends at y = 0.
    info.begin = engine::CCRect(0, -e.height, e.width, e.height);
    info.duration = engine::CCIMEDispatcher::kAnimationDuration;
    if (e.what == "willShow") ime->dispatchKeyboardWillShow(info);
    else if (e.what == "didShow") ime->dispatchKeyboardDidShow(info);
    else if (e.what == "willHide") ime->dispatchKeyboardWillHide(info);
    else ime->dispatchKeyboardDidHide(info);
}

// sscanf returns 2 only when both numbers were read. It may already have overwritten *w when the
// height is bad, so a caller must not go on with the old values after a false result.
bool parseSize(const char* text, int* w, int* h) {
    return sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

// stat follows symbolic links, so a link to a folder counts as one. st is read only after stat has
// succeeded, because the && stops at a failure.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Puts the working directory in front of a relative path: "game/res" run from /work becomes
// "/work/game/res". It does not resolve "." or "..", and if getcwd fails the path comes back
// unchanged.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

}  // namespace

// Works in fixed phases: read the options, set up the file paths, create the host (which runs the
// start-up script), loop until the director is purged, then report and tear down. Option errors
// return before any host exists, so they need no teardown.
int main(int argc, char** argv) {
    std::string res, writable;
    int width = 960, height = 640;
    // -1 means no limit. The options accept only positive values, so it cannot be confused with a
    // limit given by the user.
    long frames = -1;
    double seconds = -1;
    bool fast = false;
    std::vector<engine::TouchScript::Step> touches;
    std::vector<LifeEvent> lifeEvents;
    std::vector<KeyboardEvent> keyboard;
    std::vector<std::pair<long, std::string>> screenshots;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the argument after the current option and moves i past it, so the loop does not
        // read the value as an option. It takes whatever comes next: "--res --fast" names a folder
        // called "--fast".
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
        } else if (a == "--background" || a == "--foreground") {
            LifeEvent e{0, a == "--background"};
            if (!parseSlot(value(a.c_str()), &e.slot)) {
                fprintf(stderr, "vorn-host: %s wants a frame number >= 1\n", a.c_str());
                return 2;
            }
            lifeEvents.push_back(e);
        } else if (a == "--keyboard") {
            std::string error;
            if (!parseKeyboard(value("--keyboard"), keyboard, &error)) {
                fprintf(stderr, "vorn-host: --keyboard: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--screenshot") {
            std::string v = value("--screenshot");
            // Only the first colon separates, so the path may contain more of them:
            // "30:out/a:b.png" is slot 30 and the path "out/a:b.png". "30:" is refused because
            // nothing follows the colon.
            size_t colon = v.find(':');
            long slot = 0;
            if (colon == std::string::npos || !parseSlot(v.substr(0, colon).c_str(), &slot) ||
                colon + 1 >= v.size()) {
                fprintf(stderr, "vorn-host: --screenshot wants FRAME:PATH with FRAME >= 1\n");
                return 2;
            }
            screenshots.emplace_back(slot, v.substr(colon + 1));
        } else if (a == "--version-name") {
            engine::JniBridge::setSetting("versionName", value("--version-name"));
        } else if (a == "--version-code") {
            const char* v = value("--version-code");
            char* end = nullptr;
            long code = strtol(v, &end, 10);
            // The range check is needed where long is wider than 32 bits. The setting keeps the
            // text as typed, not the parsed number, which serves only for this check.
            if (end == v || *end != '\0' || code < INT32_MIN || code > INT32_MAX) {
                fprintf(stderr, "vorn-host: --version-code wants an integer\n");
                return 2;
            }
            engine::JniBridge::setSetting("versionCode", v);
        } else if (a == "--package-name") {
            engine::JniBridge::setSetting("packageName", value("--package-name"));
        } else {
            fprintf(stderr, "vorn-host: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (res.empty()) {
        fputs(kHelp, stderr);
        return 2;
    }
    // The trailing slashes must go before the parent is split off: with "/g/res/" the last slash
    // would make the folder its own parent. A lone "/" is kept.
    res = absolute(res);
    while (res.size() > 1 && res.back() == '/') res.pop_back();
    if (!isDirectory(res)) {
        fprintf(stderr, "vorn-host: no such folder: %s\n", res.c_str());
        return 2;
    }

    // Files resolve under DIR itself and, through the start-up sequence's
    // "res/" search path, under DIR's parent.
    engine::CCFileUtils* files = engine::CCFileUtils::sharedFileUtils();
    // For "/g/res" the resource root becomes "/g/" and the search path "/g/res/". Both, and the
    // writable path, must be set before nativeInit, which already looks for the start-up script.
    files->setResourceRoot(res.substr(0, res.find_last_of('/') + 1));
    files->addSearchPath(res + "/");
    if (!writable.empty()) files->setWritablePath(absolute(writable));

    // Installed ahead of the host so that a signal during a long start-up script is remembered and
    // ends the run on the first pass of the loop.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    ApplicationHost* host = ApplicationHost::nativeInit(width, height);
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    engine::LuaStack* stack = engine::LuaEngine::defaultEngine()->getLuaStack();
    printf("vorn-host: platform values: package %s, version %s (%d)\n", TeskPlatformHelper::getPackageName().c_str(),
           TeskPlatformHelper::getPackageVerionName().c_str(), TeskPlatformHelper::getPackageVersionNo());
    int status = 0;
    if (!host || host->startupResult() != 0) {
        std::string file = host ? host->startupFile() : "no host";
        if (stack && !stack->lastError().empty())
            fprintf(stderr, "vorn-host: start-up script failed: %s: %s\n", file.c_str(), stack->lastError().c_str());
        else
            fprintf(stderr, "vorn-host: start-up script failed: %s\n", file.c_str());
        status = 1;
        // A failed start does not return here. The end request is carried out by the first
        // mainLoop call, so even this run goes through the exit sequence and the teardown, and
        // then returns 1.
        director->end();
    }

    // The shell's renderer draws from the moment its surface exists: the
    // animation runs until something stops it (the background).
    if (!director->isEndRequested()) director->startAnimation();
    // Must come before the first mainLoop call, or touches keyed to frame 1 would miss their
    // frame.
    engine::TouchScript::install(touches);

    // Read once, after the start-up script has had its chance to set it. A later change by a
    // script does not alter the pace of this loop.
    const double interval = director->getAnimationInterval();
    const auto frameTime = std::chrono::duration<double>(interval);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    long frame = 0;    // frame slots run
    long stepped = 0;  // director frames stepped (none in the background)
    // Only the purge ends the loop. A stop condition merely requests the end and falls through to
    // mainLoop, which does the purging, so leaving with a break would skip the exit sequence.
    while (!director->isPurged()) {
        // frame counts finished slots, so --frames 3 lets the passes with frame 0, 1 and 2 run and
        // requests the end when it reaches 3. That pass plays no events.
        bool stop = g_interrupted.load() || (frames > 0 && frame >= frames) ||
                    (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds);
        if (stop) {
            director->end();
        } else if (host) {
            const long slot = frame + 1;
            // All life events of a slot are applied before its keyboard events, whatever their
            // order on the command line. They come before the isAnimating check, so a background
            // event already holds back this slot's frame.
            for (const LifeEvent& e : lifeEvents) {
                if (e.slot != slot) continue;
                if (e.background) host->applicationDidEnterBackground();
                else host->applicationWillEnterForeground();
            }
            for (const KeyboardEvent& e : keyboard)
                if (e.slot == slot) playKeyboard(e);
        }
        // One frame while animating; in the background only a requested purge.
        bool animating = director->isAnimating();
        // animating is sampled before this call because a script may start or stop the animation
        // during the frame, and the count must reflect the state the frame began in.
        director->mainLoop();
        if (animating) ++stepped;
        ++frame;
        // frame has already been advanced and now equals the number of the slot just run, so
        // --screenshot 1 fires after the first pass. Once the director is purged there is no scene
        // left to draw, and the shot is skipped.
        for (const auto& shot : screenshots) {
            if (shot.first != frame || director->isPurged()) continue;
            if (engine::CCSoftRenderer::saveScreenshot(shot.second))
                printf("vorn-host: screenshot of frame %ld: %s\n", frame, shot.second.c_str());
            else
                fprintf(stderr, "vorn-host: screenshot of frame %ld not written: %s\n", frame, shot.second.c_str());
        }
        if (!fast) {
            // The deadline advances from the previous deadline, not from the current time, so
            // delays do not add up. At 1/60 s a slot that took 20 ms leaves about 13.3 ms for the
            // next one, and a deadline already past makes sleep_until return at once.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
            std::this_thread::sleep_until(next);
        }
    }
    // A start-up failure has been reported above and keeps its status, so only later script errors
    // are looked at here. The stack must be read now, before the script engine is purged below.
    if (status == 0 && stack && stack->errorCount() > 0) {
        fprintf(stderr, "vorn-host: %d script error(s) during the run; last: %s\n", stack->errorCount(),
                stack->lastError().c_str());
        status = 1;
    }
    printf("vorn-host: %ld frames, %ld stepped, exit status %d\n", frame, stepped, status);
    // Teardown as at library unload: the host's purges, the services in
    // creation order, then the Lua state (its finalizers free script-owned values).
    engine::TouchScript::uninstall();
    // Deleting a null host does nothing, so a failed nativeInit can take the same path.
    delete host;
    Base::SingletonManager::sharedInstance()->destroySingleton();
    engine::ScriptEngineManager::purgeSharedManager();
    return status;
}
