/*
 * Turns a label's glyph cells into one batch of textured quads and hands it to the draw log.
 * Corners are moved into world space here, with the node's current transform, so the call is tied
 * to the moment that transform is set. Texture and blend function are bound before the quads are
 * recorded.
 */
#include "engine/label/CCGlyphQuads.h"

#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCNode.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {

void drawGlyphCells(const CCNode* node, CCTexture2D* texture, const std::vector<CCGlyphCell>& cells,
                    const ccColor4B& colour, const ccBlendFunc& blend) {
    // The size check also keeps the divisions by tw and th below away from zero.
    if (!texture || cells.empty() || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) return;
    const Transform2D& world = CCNode::currentTransform();
    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    std::vector<ccV3F_C4B_T2F_Quad> quads;
    quads.reserve(cells.size());
    for (const CCGlyphCell& c : cells) {
        float x0 = c.origin.x, y0 = c.origin.y;
        float x1 = x0 + c.source.size.width, y1 = y0 + c.source.size.height;
        float u0 = c.source.origin.x / tw, v0 = c.source.origin.y / th;
        float u1 = (c.source.origin.x + c.source.size.width) / tw, v1 = (c.source.origin.y + c.source.size.height) / th;
        auto corner = [&](float x, float y, float u, float v) {
            ccV3F_C4B_T2F out;
            CCPoint p = world.apply(CCPoint(x, y));
            out.vertices.x = p.x;
            out.vertices.y = p.y;
            out.colors = colour;
            out.texCoords.u = u;
            out.texCoords.v = v;
            return out;
        };
        ccV3F_C4B_T2F_Quad q;
        // Texture v grows downward while label y grows upward, so the top corners (y1) take v0. A
        // cell at (16, 32) of 8 x 16 in a 64 x 64 texture gets u 0.25 to 0.375 and v 0.5 (top) to
        // 0.75 (bottom).
        q.tl = corner(x0, y1, u0, v0);
        q.bl = corner(x0, y0, u0, v1);
        q.tr = corner(x1, y1, u1, v0);
        q.br = corner(x1, y0, u1, v1);
        quads.push_back(q);
    }
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor))
        ccGLUseProgram(program);
    ccGLBindTexture2D(texture->getName());
    ccGLBlendFunc(blend.src, blend.dst);
    CCDrawLog::drawQuads(node, quads.data(), static_cast<unsigned int>(quads.size()));
}

}  // namespace engine
