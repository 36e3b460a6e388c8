/*
 * Turns a text of timed touches into steps and plays them through a director frame-start hook.
 * parse() builds steps sorted by frame; install() copies a list and hands it to the hook, which
 * injects the due steps into the touch dispatcher and then erases them. g_steps and the hook share
 * one vector, so pending() shrinks as steps are played. Once that list is empty the hook
 * uninstalls itself.
 */
#include "engine/director/TouchScript.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/director/CCDirector.h"

namespace engine {

namespace {
const char* const kHook = "vorn.touchScript";

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The whole trimmed text must be one number: strtod has to stop at the terminator, so "12x" fails.
// The comparison of v with itself rejects NaN, the bounds reject infinity, and `out` is written
// only on success.
bool number(const std::string& text, double* out) {
    std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || !(v == v) || v > 1e9 || v < -1e9) return false;
    *out = v;
    return true;
}

// For "moved:1:120,200@31" the colons are at 5 and 7 and the at sign at 15, leaving "120,200" as
// the position. Nothing is appended unless the whole step is accepted.
bool parseStep(const std::string& text, std::vector<TouchScript::Step>& out) {
    // PHASE:ID:X,Y@FRAME
    size_t c1 = text.find(':'), c2 = text.find(':', c1 == std::string::npos ? 0 : c1 + 1);
    size_t at = text.find('@');
    if (c1 == std::string::npos || c2 == std::string::npos || at == std::string::npos || at < c2) return false;
    std::string phase = trim(text.substr(0, c1));
    std::string where = text.substr(c2 + 1, at - c2 - 1);
    size_t comma = where.find(',');
    double id = 0, x = 0, y = 0, frame = 0;
    if (comma == std::string::npos || !number(text.substr(c1 + 1, c2 - c1 - 1), &id) ||
        !number(where.substr(0, comma), &x) || !number(where.substr(comma + 1), &y) ||
        !number(text.substr(at + 1), &frame))
        return false;
    if (id != static_cast<int>(id) || frame != static_cast<unsigned int>(frame) || frame < 1) return false;
    TouchScript::Step s{CCTOUCHBEGAN, static_cast<int>(id), static_cast<float>(x), static_cast<float>(y),
                        static_cast<unsigned int>(frame)};
    if (phase == "tap") {
        out.push_back(s);
        s.phase = CCTOUCHENDED;
        ++s.frame;
        out.push_back(s);
        return true;
    }
    if (phase == "began") s.phase = CCTOUCHBEGAN;
    else if (phase == "moved") s.phase = CCTOUCHMOVED;
    else if (phase == "ended") s.phase = CCTOUCHENDED;
    else if (phase == "cancelled") s.phase = CCTOUCHCANCELLED;
    else return false;
    out.push_back(s);
    return true;
}

// The steps being played; shared with the hook.
std::shared_ptr<std::vector<TouchScript::Step>> g_steps;
}  // namespace

bool TouchScript::parse(const std::string& text, std::vector<Step>& out, std::string* error) {
    // Collected apart so that a bad step leaves `out` untouched.
    std::vector<Step> steps;
    size_t start = 0;
    // With <= the empty part after a final ';' is still visited and skipped; the loop ends once
    // start is size + 1.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string part = trim(text.substr(start, end - start));
        if (!part.empty() && !parseStep(part, steps)) {
            if (error) *error = "bad touch step \"" + part + "\" (want PHASE:ID:X,Y@FRAME)";
            return false;
        }
        start = end + 1;
    }
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
    out.insert(out.end(), steps.begin(), steps.end());
    // Stable, so steps already in `out` stay ahead of new ones for the same frame.
    std::stable_sort(out.begin(), out.end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
    return true;
}

void TouchScript::install(const std::vector<Step>& steps) {
    if (steps.empty()) {
        uninstall();
        return;
    }
    auto list = std::make_shared<std::vector<Step>>(steps);
    // The hook stops at the first step not yet due, so the list must be in frame order even when a
    // caller built it by hand.
    std::stable_sort(list->begin(), list->end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
    g_steps = list;
    CCDirector::sharedDirector()->addFrameStartHook(kHook, [list] {
        unsigned int frame = CCDirector::sharedDirector()->getTotalFrames();
        CCTouchDispatcher* touches = CCDirector::sharedDirector()->getTouchDispatcher();
        // By index from the front: an injected touch may run script code
        // that installs another script (which replaces `g_steps`, not `list`).
        size_t done = 0;
        // A step whose frame has already passed is played too: installed at frame 50, a step for
        // frame 30 goes out on the next run.
        while (done < list->size() && (*list)[done].frame <= frame) {
            Step s = (*list)[done++];
            touches->injectTouch(s.phase, s.id, s.x, s.y);
        }
        list->erase(list->begin(), list->begin() + done);
        // Only the script that is still current removes the hook; if a touch installed another
        // one, g_steps points elsewhere and the hook must stay for it.
        if (list->empty() && g_steps == list) uninstall();
    });
}

void TouchScript::uninstall() {
    g_steps.reset();
    CCDirector::sharedDirector()->removeFrameStartHook(kHook);
}

size_t TouchScript::pending() { return g_steps ? g_steps->size() : 0; }

}  // namespace engine
