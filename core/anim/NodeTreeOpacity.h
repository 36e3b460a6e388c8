#pragma once
// The opacity walk of the node fades: the target's children depth first, in
// child order, each child's own children before the child itself. Only
// descendants with an opacity (the RGBA protocol) are set; the others are
// walked through. A walk stops at the first empty child entry and never runs
// past the child count.
#include <cstdint>

namespace engine {
class CCNode;
}

void setDescendantsOpacity(engine::CCNode* node, uint8_t opacity);
