#pragma once
// A played list of touches for headless runs (vorn-host --touch) and tests:
// each step injects one touch phase into the director's touch dispatcher at
// the start of a given frame.
//
// Text form: steps separated by ';', ',' between coordinates only:
//     PHASE:ID:X,Y@FRAME
// PHASE is began, moved, ended or cancelled; ID a touch id; X,Y the
// position in world (design) coordinates, origin lower left; FRAME the
// 1-based frame number. "tap:ID:X,Y@FRAME" is a began at FRAME and an
// ended at FRAME + 1. Blanks around the parts are allowed. Example:
//     "began:1:100,200@30; moved:1:120,200@31; ended:1:120,200@32"
//
// Playing: install() adds the director frame-start hook "vorn.touchScript",
// which at the start of each frame injects the steps due by then (frame
// number = the director's total frames), in the order given. Steps of the
// same frame are injected in order.
#include <string>
#include <vector>

#include "engine/director/CCTouchDispatcher.h"

namespace engine {

class TouchScript {
public:
    struct Step {
        CCTouchPhase phase;
        int id;
        float x, y;
        unsigned int frame;
    };

    // False with a message naming the bad step; `out` gets the steps of a
    // good text appended (sorted by frame, stable).
    static bool parse(const std::string& text, std::vector<Step>& out, std::string* error);

    // Plays the steps from the next frame on (replacing a script installed
    // before). An empty list removes the hook.
    static void install(const std::vector<Step>& steps);
    static void uninstall();
    // Steps not injected yet.
    static size_t pending();
};

}  // namespace engine
