/*
 * Records dots, segments and polygons in node space and replays them into the draw log on every
 * draw(). Corners, radii and border widths are converted with the current transform at draw time,
 * so moving or scaling the node needs no change to the stored shapes. Shapes are logged in the
 * order they were added and stay until cleared.
 */
#include "engine/scene/CCDrawNode.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"

namespace engine {

namespace {
// Clamps to 0..1 and then truncates: 0.5 gives 127.5, stored as 127, while 1.5 gives 255.
uint8_t byte(float f) { return static_cast<uint8_t>((f < 0 ? 0 : (f > 1 ? 1 : f)) * 255.0f); }
ccColor4B toBytes(const ccColor4F& c) { return ccc4(byte(c.r), byte(c.g), byte(c.b), byte(c.a)); }
}  // namespace

CCDrawNode* CCDrawNode::create() {
    CCDrawNode* node = new CCDrawNode();
    return autoreleasedIf(node, node->init());
}

void CCDrawNode::drawDot(const CCPoint& position, float radius, const ccColor4F& color) {
    m_shapes.push_back(Shape{Shape::Dot, {position}, radius, color, color});
}

void CCDrawNode::drawSegment(const CCPoint& from, const CCPoint& to, float radius, const ccColor4F& color) {
    m_shapes.push_back(Shape{Shape::Segment, {from, to}, radius, color, color});
}

void CCDrawNode::drawPolygon(const CCPoint* vertices, unsigned int count, const ccColor4F& fillColor,
                             float borderWidth, const ccColor4F& borderColor) {
    if (!vertices || count == 0) {
        log("CCDrawNode::drawPolygon: no corners");
        return;
    }
    // The corners are copied, so the caller's array may go away after the call. The radius slot
    // carries the border width.
    m_shapes.push_back(
        Shape{Shape::Polygon, std::vector<CCPoint>(vertices, vertices + count), borderWidth, fillColor, borderColor});
}

void CCDrawNode::draw() {
    const Transform2D& world = currentTransform();
    for (const Shape& shape : m_shapes) {
        auto vertices = [&](const ccColor4F& color) {
            std::vector<ccV3F_C4B_T2F> out(shape.points.size());
            for (size_t i = 0; i < shape.points.size(); ++i) {
                // The log takes world-space corners, so the node's transform is applied here.
                CCPoint p = world.apply(shape.points[i]);
                out[i].vertices.x = p.x;
                out[i].vertices.y = p.y;
                out[i].colors = toBytes(color);
            }
            return out;
        };
        unsigned int mode = shape.kind == Shape::Dot       ? VORN_GL_POINTS
                            : shape.kind == Shape::Segment ? VORN_GL_LINES
                                                           : VORN_GL_TRIANGLE_FAN;
        // Radii and widths scale with the node (the larger of its two scales).
        float scale = std::max(std::sqrt(world.a * world.a + world.b * world.b),
                               std::sqrt(world.c * world.c + world.d * world.d));
        // The scale is the length of the longer transformed axis: with a = 2, d = 3 and b = c = 0
        // it is 3, so a radius of 5 becomes 15. A polygon's fill passes 0 because its radius slot
        // is the border width, used below.
        float width = shape.kind == Shape::Polygon ? 0 : shape.radius * scale;
        CCDrawLog::drawPrimitives(this, kCCShader_PositionColor, 0, getBlendFunc(), mode, vertices(shape.fill), width);
        // Logged after the fill so that the border lies on top; a width of zero or less adds no
        // border draw.
        if (shape.kind == Shape::Polygon && shape.radius > 0)
            CCDrawLog::drawPrimitives(this, kCCShader_PositionColor, 0, getBlendFunc(), VORN_GL_LINE_LOOP,
                                      vertices(shape.border), shape.radius * scale);
    }
}

}  // namespace engine
