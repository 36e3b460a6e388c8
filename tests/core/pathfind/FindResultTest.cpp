/*
 * Checks path packing, step direction values and indexed step access on FindResult directly, with
 * no map or search involved. The packing tests write hand-made points into a result, pack them in
 * place and compare what is left, as text, with the expected turns and end point. Whether a start
 * was set before packing decides the fate of the first point, so one test covers each situation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pathfind/FindResult.h"
#include "engine/base/CCAutoreleasePool.h"

using engine::CCPoint;

namespace {

// Casting to int drops any fraction, so this suits whole cell coordinates only. An empty list
// gives an empty string, which is what the empty cases compare with.
std::string text(const std::vector<CCPoint>& points) {
    std::string out;
    for (const CCPoint& p : points) {
        // The separator goes in front of every point but the first, so the text has no trailing
        // space to upset an exact comparison.
        if (!out.empty()) out += ' ';
        out += std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    return out;
}

std::vector<CCPoint> pts(std::initializer_list<std::pair<int, int>> list) {
    std::vector<CCPoint> out;
    for (const auto& p : list) out.push_back(CCPoint(static_cast<float>(p.first), static_cast<float>(p.second)));
    return out;
}

}  // namespace

// A point stays where the step direction changes, and the last point stays regardless. In "45
// degree turn down" the steps are right, right, then twice diagonally down: the change falls at
// (2,0), so (2,0) and the end (4,-2) remain.
TEST(FindResultTest, PackPathKeepsEveryTurnAndTheLastPoint) {
    // Each path starts one unit step from its start cell, as the search
    // gives them; the start is the origin of the first segment.
    struct Case {
        const char* name;
        std::pair<int, int> start;
        std::vector<CCPoint> path;
        const char* packed;
    } cases[] = {
        {"empty", {0, 0}, {}, ""},
        {"one point", {3, 3}, pts({{4, 4}}), "4,4"},
        {"two points", {0, 0}, pts({{1, 0}, {2, 0}}), "2,0"},
        {"two points, turn at the first", {0, 0}, pts({{1, 0}, {1, 1}}), "1,0 1,1"},
        {"straight horizontal", {0, 0}, pts({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}), "5,0"},
        {"straight vertical", {0, 0}, pts({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}), "0,5"},
        {"straight diagonal", {0, 0}, pts({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), "5,5"},
        {"45 degree turn", {0, 0}, pts({{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}}), "3,3 5,3"},
        {"45 degree turn down", {0, 0}, pts({{1, 0}, {2, 0}, {3, -1}, {4, -2}}), "2,0 4,-2"},
        // Horizontal then vertical: the corner must stay, or a walker would
        // cut straight through the wall the path goes around.
        {"L right then up", {0, 0}, pts({{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}), "3,0 3,2"},
        {"L up then left", {0, 0}, pts({{0, 1}, {0, 2}, {-1, 2}, {-2, 2}}), "0,2 -2,2"},
        {"up then down", {0, 0}, pts({{0, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 0}}), "0,2 1,2 1,0"},
        {"vertical then diagonal", {0, 0}, pts({{0, 1}, {0, 2}, {1, 3}, {2, 4}}), "0,2 2,4"},
        // The turn at point 0 (right, then up) is kept: from (0,0) straight
        // to (1,1) would cut the corner at (0,1).
        {"zigzag", {0, 0}, pts({{1, 0}, {1, 1}, {2, 1}, {2, 2}}), "1,0 1,1 2,1 2,2"},
        {"turn at the first point, then straight", {0, 0}, pts({{1, 0}, {1, 1}, {1, 2}, {1, 3}}), "1,0 1,3"},
        {"diagonal start, then horizontal", {0, 0}, pts({{1, 1}, {2, 1}, {3, 1}}), "1,1 3,1"},
    };
    for (Case& c : cases) {
        // One pool per case; r is used only within the iteration that created it.
        engine::ScopedAutoreleasePool pool;
        FindResult* r = FindResult::create();
        ASSERT_NE(nullptr, r);
        r->points() = c.path;
        // Must come before packPath(): with start (0,0) the points (1,0), (2,0) form one segment
        // and shrink to "2,0".
        r->setStart(CCPoint(float(c.start.first), float(c.start.second)));
        r->packPath();
        // The std::string operand makes this compare characters, not pointers.
        EXPECT_EQ(c.packed, text(r->points())) << c.name;
    }
}

TEST(FindResultTest, WithoutAStartTheFirstPointIsKept) {
    // No known origin: the first segment is the one unit step to point 0.
    struct Case {
        std::vector<CCPoint> path;
        const char* packed;
    } cases[] = {
        {{}, ""},
        {pts({{4, 4}}), "4,4"},
        {pts({{1, 0}, {2, 0}, {3, 0}}), "1,0 3,0"},
        {pts({{1, 0}, {1, 1}, {1, 2}, {1, 3}}), "1,0 1,3"},
        {pts({{1, 0}, {1, 1}, {2, 1}, {2, 2}}), "1,0 1,1 2,1 2,2"},
    };
    for (Case& c : cases) {
        engine::ScopedAutoreleasePool pool;
        FindResult* r = FindResult::create();
        r->points() = c.path;
        // A new result has no start, which is the precondition of these cases; setting one would
        // let "1,0 3,0" shrink further.
        EXPECT_FALSE(r->hasStart());
        r->packPath();
        EXPECT_EQ(c.packed, text(r->points()));
    }
}

// Opposite horizontal steps share 0, and opposite steps on one diagonal share 100 or -100;
// vertical steps differ by sign.
TEST(FindResultTest, DirectionValuesTellEveryUnitStepApart) {
    struct Case {
        int dx, dy;
        float value;
    } cases[] = {
        {1, 0, 0}, {-1, 0, 0}, {1, 1, 100}, {-1, -1, 100}, {1, -1, -100}, {-1, 1, -100},
        {0, 1, FindResult::kVerticalValue}, {0, -1, -FindResult::kVerticalValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, FindResult::directionValue(CCPoint(5, 5), CCPoint(5.0f + c.dx, 5.0f + c.dy)))
            << c.dx << "," << c.dy;
}

TEST(FindResultTest, StepsOutOfRangeAreTheOrigin) {
    engine::ScopedAutoreleasePool pool;
    FindResult* r = FindResult::create();
    EXPECT_FALSE(r->isSuc());
    EXPECT_EQ(0, r->getStepCount());
    // Index 0 is already out of range while there are no points.
    EXPECT_EQ(CCPoint(0, 0), r->getStep(0));
    r->points() = pts({{3, 4}, {5, 6}});
    r->setSuc(true);
    EXPECT_TRUE(r->isSuc());
    EXPECT_EQ(2, r->getStepCount());
    EXPECT_EQ(CCPoint(3, 4), r->getStep(0));
    EXPECT_EQ(CCPoint(5, 6), r->getStep(1));
    // Covers both sides next to the valid range 0 to 1, and indexes far outside it. Since (0,0)
    // can also be a real cell, callers need getStepCount() to tell the two apart.
    for (int i : {-1, 2, 1 << 30, -(1 << 30)}) EXPECT_EQ(CCPoint(0, 0), r->getStep(i)) << i;
}
