#pragma once
// Drawing of bitmap-font and atlas-label glyphs: each glyph is a cell of a
// texture (its rectangle in pixels from the image's top-left corner) shown
// at a place in the label's space (its lower-left corner), unscaled. The
// cells of one texture go to the draw log as one quad draw, in the label's
// displayed colour and opacity. Main thread only.
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCNode;
class CCTexture2D;

struct CCGlyphCell {
    CCRect source;  // texture pixels, y down
    CCPoint origin;  // label space, lower-left corner
};

// Under the node's current world transform (call from draw()).
void drawGlyphCells(const CCNode* node, CCTexture2D* texture, const std::vector<CCGlyphCell>& cells,
                    const ccColor4B& colour, const ccBlendFunc& blend);

}  // namespace engine
