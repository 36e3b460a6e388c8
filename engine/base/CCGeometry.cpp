/*
 * Computes rectangle unions and 2D affine maths, and defines the shared zero and colour constants.
 * Both rectangle results are found as minimum and maximum edges, then turned back into origin and
 * size.
 */
#include "engine/base/CCGeometry.h"

#include <algorithm>

namespace engine {

const CCPoint CCPointZero;
const CCSize CCSizeZero;
const CCRect CCRectZero;

// A zero rectangle is not treated as empty: joining (10,10,5,5) with CCRectZero gives (0,0,15,15).
CCRect CCRect::unionWith(const CCRect& r) const {
    float minX = std::min(getMinX(), r.getMinX()), minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX()), maxY = std::max(getMaxY(), r.getMaxY());
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

Transform2D Transform2D::concat(const Transform2D& f) const {
    Transform2D r;
    r.a = a * f.a + c * f.b;
    r.b = b * f.a + d * f.b;
    r.c = a * f.c + c * f.d;
    r.d = b * f.c + d * f.d;
    // The first translation passes through this matrix: scaling by 2 after moving by (3,0) gives
    // tx = 2*3 + 0 = 6.
    r.tx = a * f.tx + c * f.ty + tx;
    r.ty = b * f.tx + d * f.ty + ty;
    return r;
}

Transform2D Transform2D::inverted() const {
    float det = a * d - b * c;
    // A matrix that flattens the plane has no inverse; identity is returned rather than dividing
    // by zero.
    if (det == 0) return Transform2D();
    float inv = 1.0f / det;
    Transform2D r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    r.tx = (c * ty - d * tx) * inv;
    r.ty = (b * tx - a * ty) * inv;
    return r;
}

CCRect Transform2D::applyToRect(const CCRect& rc) const {
    // Under rotation or skew any corner can become an extreme, so all four are transformed.
    CCPoint p[4] = {apply(CCPoint(rc.getMinX(), rc.getMinY())), apply(CCPoint(rc.getMaxX(), rc.getMinY())),
                    apply(CCPoint(rc.getMinX(), rc.getMaxY())), apply(CCPoint(rc.getMaxX(), rc.getMaxY()))};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (auto& q : p) {
        minX = std::min(minX, q.x); maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y); maxY = std::max(maxY, q.y);
    }
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace engine

#include "engine/base/ccTypes.h"
namespace engine {
const ccColor3B ccWHITE = ccc3(255, 255, 255);
const ccColor3B ccBLACK = ccc3(0, 0, 0);
}  // namespace engine
