#pragma once
// A node that holds simple shapes (dots, segments, polygons) in its own
// space. Nothing is rasterised: the shapes are kept as geometry and draw()
// appends one draw per shape to the draw log (world-space corners, fill
// colour; a polygon with a border adds a line-loop draw in the border
// colour). Blend function: one, one minus source alpha by default.
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNode.h"

namespace engine {

class CCDrawNode : public CCNode, public CCBlendProtocol {
public:
    struct Shape {
        enum Kind { Dot, Segment, Polygon } kind;
        std::vector<CCPoint> points;  // dot: centre; segment: from, to; polygon: corners
        float radius;                 // dot and segment radius; polygon border width
        ccColor4F fill;
        ccColor4F border;
    };

    static CCDrawNode* create();
    void drawDot(const CCPoint& position, float radius, const ccColor4F& color);
    void drawSegment(const CCPoint& from, const CCPoint& to, float radius, const ccColor4F& color);
    // Ignored (logged) for a null or empty corner list.
    void drawPolygon(const CCPoint* vertices, unsigned int count, const ccColor4F& fillColor, float borderWidth,
                     const ccColor4F& borderColor);
    void clear() { m_shapes.clear(); }
    const std::vector<Shape>& getShapes() const { return m_shapes; }
    void draw() override;

private:
    std::vector<Shape> m_shapes;
};

}  // namespace engine
