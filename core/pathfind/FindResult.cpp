#include "core/pathfind/FindResult.h"

#include <cmath>
#include <new>

using engine::CCPoint;

FindResult* FindResult::create() {
    FindResult* result = new (std::nothrow) FindResult();
    if (result) result->autorelease();
    return result;
}

CCPoint FindResult::getStep(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= m_points.size()) return CCPoint(0, 0);
    return m_points[static_cast<size_t>(i)];
}

float FindResult::directionValue(const CCPoint& p, const CCPoint& q) {
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    if (dx != 0) return dy * 100 / dx;
    return dy * kVerticalValue;
}

void FindResult::packPath() {
    size_t count = m_points.size();
    if (count < 2) return;
    std::vector<CCPoint> kept;
    // e: the direction of the step into point i. From the start cell when
    // it is known; otherwise no step is known and point 0 is kept.
    float e = 0;
    size_t first = 0;
    if (m_hasStart) {
        e = directionValue(m_start, m_points[0]);
    } else {
        kept.push_back(m_points[0]);
        e = directionValue(m_points[0], m_points[1]);
        first = 1;
    }
    for (size_t i = first; i + 1 < count; ++i) {
        float v = directionValue(m_points[i], m_points[i + 1]);
        if (std::fabs(v - e) >= 2) {
            kept.push_back(m_points[i]);
            e = v;
        }
    }
    kept.push_back(m_points[count - 1]);
    m_points.swap(kept);
}
