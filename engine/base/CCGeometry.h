/*
 * Small value types whose members start at zero, or at identity for the transform, and whose
 * operations return new values. A rectangle stores origin and size and derives its edges on
 * demand; containment, overlap and union all rest on those edges. The transform maps points with
 * apply, and concat folds two transforms into one so a chain can be applied in a single step.
 */
#pragma once
// Value types: points, sizes, rectangles and the 2D affine transform.
#include <cmath>

namespace engine {

struct CCPoint {
    float x = 0, y = 0;
    CCPoint() = default;
    CCPoint(float x_, float y_) : x(x_), y(y_) {}
    CCPoint operator+(const CCPoint& o) const { return CCPoint(x + o.x, y + o.y); }
    CCPoint operator-(const CCPoint& o) const { return CCPoint(x - o.x, y - o.y); }
    CCPoint operator*(float s) const { return CCPoint(x * s, y * s); }
    CCPoint operator-() const { return CCPoint(-x, -y); }
    // Exact float comparison with no tolerance, so values that differ only by rounding are
    // unequal, and a NaN coordinate makes a point unequal even to itself.
    bool equals(const CCPoint& o) const { return x == o.x && y == o.y; }
    bool operator==(const CCPoint& o) const { return equals(o); }
    bool operator!=(const CCPoint& o) const { return !equals(o); }
    float getLength() const { return std::sqrt(x * x + y * y); }
    float getDistance(const CCPoint& o) const { return (*this - o).getLength(); }
    // Unit vector in the same direction; the zero vector stays zero.
    CCPoint normalize() const {
        float l = getLength();
        return l > 0 ? CCPoint(x / l, y / l) : CCPoint();
    }
};

struct CCSize {
    float width = 0, height = 0;
    CCSize() = default;
    CCSize(float w, float h) : width(w), height(h) {}
    bool equals(const CCSize& o) const { return width == o.width && height == o.height; }
    bool operator==(const CCSize& o) const { return equals(o); }
    bool operator!=(const CCSize& o) const { return !equals(o); }
};

// The edge tests assume non-negative sizes: a width of -5 puts getMaxX below getMinX, and
// containsPoint then rejects every point.
struct CCRect {
    CCPoint origin;
    CCSize size;
    CCRect() = default;
    CCRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2; }
    float getMaxY() const { return origin.y + size.height; }
    // All four edges are inclusive: (10,10) lies inside (0,0,10,10), so adjoining rectangles both
    // contain a point on their shared edge.
    bool containsPoint(const CCPoint& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Looks for a gap on either axis; the strict comparisons make touching count, so (0,0,10,10)
    // and (10,0,5,5) intersect.
    bool intersectsRect(const CCRect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    bool isZero() const { return origin.x == 0 && origin.y == 0 && size.width == 0 && size.height == 0; }
    bool equals(const CCRect& o) const { return origin == o.origin && size == o.size; }
    bool operator==(const CCRect& o) const { return equals(o); }
    // Smallest rectangle holding both.
    CCRect unionWith(const CCRect& r) const;
};

inline CCPoint ccp(float x, float y) { return CCPoint(x, y); }
inline CCSize CCSizeMake(float w, float h) { return CCSize(w, h); }
inline CCRect CCRectMake(float x, float y, float w, float h) { return CCRect(x, y, w, h); }
extern const CCPoint CCPointZero;
extern const CCSize CCSizeZero;
extern const CCRect CCRectZero;

// Affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Transform2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Transform2D identity() { return Transform2D(); }
    // this applied after `first`: result(p) = this(first(p)).
    Transform2D concat(const Transform2D& first) const;
    // Undoes apply when a*d - b*c is non-zero; otherwise yields identity.
    Transform2D inverted() const;
    CCPoint apply(const CCPoint& p) const { return CCPoint(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }
    // Axis-aligned bounding box of the transformed rectangle: a 10 by 10 square turned 45 degrees
    // gives about 14.14 by 14.14.
    CCRect applyToRect(const CCRect& r) const;
};

}  // namespace engine
