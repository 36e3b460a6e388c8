#pragma once
// A scene: the root of a tree the director runs. It covers the window: its
// content size is the director's window size at init, its anchor is the
// centre, and its position places its lower-left corner.
#include "engine/scene/CCNode.h"

namespace engine {

class CCScene : public CCNode {
public:
    static CCScene* create();
    bool init() override;
};

}  // namespace engine
