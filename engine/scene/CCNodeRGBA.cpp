/*
 * Makes an RGBA node and hands it out autoreleased once init() succeeds.
 */
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

CCNodeRGBA* CCNodeRGBA::create() {
    CCNodeRGBA* node = new CCNodeRGBA();
    return autoreleasedIf(node, node->init());
}

}  // namespace engine
