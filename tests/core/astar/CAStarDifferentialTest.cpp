#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/pathfind/CAStar.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/core/astar/ReferenceAStar.h"

using engine::CCPoint;
using vorn_test::GridMap;
using vorn_test::ReferenceAStar;
using vorn_test::SplitMix;

namespace {

enum class Mode { Eight, Four, EightWithStraightCostOne };

struct Outcome {
    bool found = false;
    std::vector<int> closeOrder;
    size_t passes = 0;
    std::vector<CCPoint> path;
};

// Both searches on the same request. In the last mode another searcher's
// four-direction setting left the class-wide straight cost at 1 while this
// one searches in eight directions: its estimate is then not consistent, and
// the results must still agree.
void runBoth(CAStar& fast, ReferenceAStar& ref, Mode mode, const _NODE& s, const _NODE& e, Outcome* f, Outcome* r) {
    bool diagonal = mode != Mode::Four;
    fast.SetDiagonal(diagonal);
    ref.setDiagonal(diagonal);
    if (mode == Mode::EightWithStraightCostOne) CAStar::m_moveCostHorizontal = ReferenceAStar::straightCost() = 1;

    f->closeOrder.clear();
    fast.SetCloseTrace(&f->closeOrder);
    fast.SetStartAndEnd(s, e);
    f->found = fast.FindPath();
    f->passes = fast.GetPassCount();
    fast.GetFinalShortestPath(f->path);
    fast.SetCloseTrace(nullptr);

    ref.setStartAndEnd(s, e);
    r->found = ref.findPath();
    r->passes = ref.passes;
    r->closeOrder = ref.closeOrder();
    ref.getFinalShortestPath(r->path);
}

TEST(CAStarDifferential, SameResultsAsTheLiteralSearchOnRandomGrids) {
    SplitMix rng(20240611);
    const int grids = 3000;
    size_t compared = 0, foundCount = 0, fullyCompared = 0;
    CAStar fast;
    ReferenceAStar ref;
    for (int i = 0; i < grids; ++i) {
        int w = 8 + rng.below(57), h = 8 + rng.below(57);
        int blocked = rng.below(46);
        GridMap g = vorn_test::randomGrid(rng, w, h, blocked);
        ASSERT_TRUE(fast.SetBarrierGrid(w, h, g.cells.data()));
        ref.setGrid(w, h, g.cells.data());
        Mode mode = i % 10 == 9 ? Mode::EightWithStraightCostOne : (i % 2 ? Mode::Four : Mode::Eight);
        for (int q = 0; q < 2; ++q) {
            _NODE s, e;
            s.x = rng.below(w);
            s.y = rng.below(h);
            if (q == 1 && i % 7 == 0) {  // sometimes start = end
                e = s;
            } else {
                e.x = rng.below(w);
                e.y = rng.below(h);
            }
            Outcome f, r;
            runBoth(fast, ref, mode, s, e, &f, &r);
            SCOPED_TRACE(testing::Message() << "grid " << i << " " << w << "x" << h << " blocked " << blocked
                                            << "% mode " << int(mode) << " from " << s.x << "," << s.y << " to "
                                            << e.x << "," << e.y);
            ++compared;
            ASSERT_EQ(r.found, f.found);
            if (r.found) {
                ++foundCount;
                ASSERT_EQ(r.path, f.path);
            }
            // Hopeless requests (end in a barrier, start = end) fail at once
            // in CAStar; every other request expands the same cells in the
            // same order, pass by pass.
            bool hopeless = g.cells[size_t(e.y) * w + e.x] < 128 || (s.x == e.x && s.y == e.y);
            if (hopeless) {
                EXPECT_EQ(0u, f.closeOrder.size());
            } else {
                ++fullyCompared;
                ASSERT_EQ(r.closeOrder, f.closeOrder);
                ASSERT_EQ(r.passes, f.passes);
            }
        }
    }
    CAStar::m_moveCostHorizontal = 5;
    std::printf("compared %zu requests on %d grids: %zu found, %zu with full close order\n", compared, grids,
                foundCount, fullyCompared);
    EXPECT_GT(foundCount, compared / 4);
    EXPECT_GT(fullyCompared, compared / 2);
}

}  // namespace
