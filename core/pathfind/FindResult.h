#pragma once
// One answer of the path-finder service: the path as cell points (y counted
// upward from the bottom row, as scripts use them) from the first step after
// the start to the end, the start cell itself, and whether a path was found.
//
// Made on the path-finder's worker thread and handed to the main thread with
// its request; from then on only the main thread touches it. Scripts get it
// in their handler; it lives until the handler returns unless the script
// retains it (the script object turns null when it goes).
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

class FindResult : public engine::CCObject {
public:
    // Autoreleased, empty and unsuccessful.
    static FindResult* create();

    // Point i, or (0, 0) when i is out of range.
    engine::CCPoint getStep(int i) const;
    int getStepCount() const { return static_cast<int>(m_points.size()); }
    bool isSuc() const { return m_success; }
    void setSuc(bool success) { m_success = success; }

    // The cell the path starts from (y upward): the origin of the first
    // segment of a packed path. The service sets it from the request's start
    // cell before packing.
    void setStart(const engine::CCPoint& start) {
        m_start = start;
        m_hasStart = true;
    }
    bool hasStart() const { return m_hasStart; }
    const engine::CCPoint& getStart() const { return m_start; }

    // Keeps only the turning points and the last point, so a walker goes
    // straight from the start cell to the first kept point and on to each
    // kept point in turn; every straight segment, the first included, runs
    // over cells of the full path only. The start cell is the origin of the
    // first segment: point 0 is kept when the step into it and the step out
    // of it differ. Without a start (none was set) point 0 is always kept,
    // so the first segment is the one unit step from the walker's cell. A
    // path of one point or none is left as it is.
    void packPath();

    // The direction value of a step from p to q: the slope times 100 for
    // steps with a horizontal part (45 degrees: +-100, horizontal: 0), and
    // dy times kVerticalValue for vertical steps, far from every slope of a
    // unit step so that every change between horizontal, vertical and
    // diagonal steps counts as a turn.
    static float directionValue(const engine::CCPoint& p, const engine::CCPoint& q);
    static const int kVerticalValue = 10000;

    std::vector<engine::CCPoint>& points() { return m_points; }
    const std::vector<engine::CCPoint>& points() const { return m_points; }

private:
    std::vector<engine::CCPoint> m_points;
    engine::CCPoint m_start;
    bool m_hasStart = false;
    bool m_success = false;
};
