// Every packed path of a set of maps, walked cell by cell: a walker goes from
// the start cell straight to the first kept point and on to each kept point
// in turn, and must cross only passable cells, cut no blocked corner and
// pass exactly the cells of the full path. The maps: the benchmark maps of
// tests/data/gridmaps (their scenario queries) and seeded random grids.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/pathfind/CAStar.h"
#include "core/pathfind/FindResult.h"
#include "engine/base/CCAutoreleasePool.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/support/TestSupport.h"

using engine::CCPoint;
using vorn_test::GridMap;

namespace {

struct Tally {
    size_t paths = 0;
    size_t turnAtFirstPoint = 0;  // packed paths that keep their first point
};

// One request as the service makes it (rows from the top in, y-up points
// out), the full and the packed path compared by walking.
void checkRequest(CAStar& astar, const GridMap& m, int sx, int sy, int gx, int gy, bool diagonal, Tally* tally) {
    astar.SetDiagonal(diagonal);
    _NODE s, e;
    s.x = sx; s.y = sy; e.x = gx; e.y = gy;
    astar.SetStartAndEnd(s, e);
    if (!astar.FindPath()) return;
    engine::ScopedAutoreleasePool pool;
    FindResult* result = FindResult::create();
    ASSERT_NE(nullptr, result);
    astar.GetFinalShortestPath(result->points());
    std::vector<std::pair<int, int>> full;
    for (const CCPoint& p : result->points()) full.push_back({int(p.x), m.height - 1 - int(p.y)});
    result->setStart(CCPoint(float(sx), float(m.height - 1 - sy)));
    result->packPath();
    std::vector<std::pair<int, int>> kept, walked;
    for (const CCPoint& p : result->points()) kept.push_back({int(p.x), m.height - 1 - int(p.y)});

    SCOPED_TRACE(testing::Message() << sx << "," << sy << " -> " << gx << "," << gy << " diagonal " << diagonal
                                    << ", " << kept.size() << " of " << full.size() << " points kept");
    // The full path is a walk of unit steps itself.
    ASSERT_EQ("", vorn_test::walkSegments(m, sx, sy, gx, gy, full, diagonal, nullptr));
    ASSERT_EQ("", vorn_test::walkSegments(m, sx, sy, gx, gy, kept, diagonal, &walked));
    ASSERT_EQ(full, walked);
    ++tally->paths;
    if (full.size() > 1 && kept.front() == full.front()) ++tally->turnAtFirstPoint;
}

TEST(PackedPathsTest, EveryPackedPathOfTheBenchmarkMapsCrossesOnlyPassableCells) {
    const std::string root = vorn_test::gridMapsDir(vorn_test::sourceDir());
    const std::vector<std::pair<std::string, std::string>> maps = {
        {"dao", "den312d"},        {"dao", "arena2"},        {"rooms", "16room_000"},
        {"random", "random512-40-0"}, {"mazes", "maze512-8-0"}, {"bg512", "AR0011SR"},
    };
    ASSERT_EQ("", vorn_test::missingGridMapFiles(root, maps))
        << "the grid maps belong to the repository (tests/data/gridmaps)";
    Tally tally;
    CAStar astar;
    for (const auto& name : maps) {
        SCOPED_TRACE(name.second);
        GridMap m;
        ASSERT_TRUE(vorn_test::loadGridMap(root + "/maps/" + name.first + "/" + name.second + ".map", &m));
        ASSERT_TRUE(astar.SetBarrierGrid(m.width, m.height, m.cells.data()));
        std::vector<vorn_test::GridQuery> sample = vorn_test::sampleQueries(
            vorn_test::loadScenarios(root + "/scenarios/" + name.first + "/" + name.second + ".map.scen"), 60);
        ASSERT_FALSE(sample.empty());
        for (size_t i = 0; i < sample.size(); ++i) {
            const vorn_test::GridQuery& q = sample[i];
            checkRequest(astar, m, q.sx, q.sy, q.gx, q.gy, true, &tally);
            if (i % 3 == 0) checkRequest(astar, m, q.sx, q.sy, q.gx, q.gy, false, &tally);
            if (HasFatalFailure()) return;
        }
    }
    std::printf("%zu packed paths walked, %zu keep a turn at their first point\n", tally.paths,
                tally.turnAtFirstPoint);
    EXPECT_GT(tally.paths, 400u);
    EXPECT_GT(tally.turnAtFirstPoint, 0u);
}

TEST(PackedPathsTest, EveryPackedPathOfRandomGridsCrossesOnlyPassableCells) {
    vorn_test::SplitMix rng(4711);
    Tally tally;
    CAStar astar;
    for (int i = 0; i < 400; ++i) {
        int w = 6 + rng.below(40), h = 6 + rng.below(40);
        GridMap m = vorn_test::randomGrid(rng, w, h, rng.below(40));
        ASSERT_TRUE(astar.SetBarrierGrid(w, h, m.cells.data()));
        for (int k = 0; k < 4; ++k) {
            int sx = rng.below(w), sy = rng.below(h), gx = rng.below(w), gy = rng.below(h);
            if (!m.passable(sx, sy)) continue;  // a start in a barrier has no first segment to walk
            checkRequest(astar, m, sx, sy, gx, gy, k % 2 == 0, &tally);
            if (HasFatalFailure()) return;
        }
    }
    std::printf("%zu packed paths walked, %zu keep a turn at their first point\n", tally.paths,
                tally.turnAtFirstPoint);
    EXPECT_GT(tally.paths, 500u);
    EXPECT_GT(tally.turnAtFirstPoint, 50u);
}

}  // namespace
