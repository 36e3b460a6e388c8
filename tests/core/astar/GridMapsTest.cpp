#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/pathfind/CAStar.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/core/astar/ReferenceAStar.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/TestSupport.h"

using engine::CCPoint;
using vorn_test::GridMap;
using vorn_test::GridQuery;

namespace {

struct MapCase {
    const char* set;
    const char* name;
    int bytesPerPixel;   // how the map image is saved
    size_t queries;      // sampled from the scenario file
    size_t referenceQueries;  // of those, also run through the literal search
};

// Checks a path of CAStar (y-up cells) against the map (rows from the top):
// unit steps, passable cells, no corner cutting, ending at the goal. Gives
// its integer cost (7 / 5) and its length with costs sqrt 2 / 1.
bool checkPath(const GridMap& m, const GridQuery& q, const std::vector<CCPoint>& path, bool diagonal, int* cost,
               double* length, std::string* why) {
    *cost = 0;
    *length = 0;
    int px = q.sx, py = q.sy;
    for (size_t i = 0; i < path.size(); ++i) {
        int x = int(path[i].x), y = m.height - 1 - int(path[i].y);
        int dx = x - px, dy = y - py;
        if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) {
            *why = "step " + std::to_string(i) + " is not a unit step";
            return false;
        }
        if (!m.passable(x, y)) {
            *why = "step " + std::to_string(i) + " enters a blocked cell";
            return false;
        }
        if (dx != 0 && dy != 0 && (!m.passable(px + dx, py) || !m.passable(px, py + dy))) {
            *why = "step " + std::to_string(i) + " cuts a corner";
            return false;
        }
        bool diag = dx != 0 && dy != 0;
        *cost += diag ? 7 : 5;
        *length += diag ? std::sqrt(2.0) : 1.0;
        px = x;
        py = y;
    }
    if (px != q.gx || py != q.gy) {
        *why = "the path does not end at the goal";
        return false;
    }
    return true;
}

// The search closes a cell on its first arrival, so its paths are not always
// the cheapest. What holds, on a fixed set of queries of the benchmark maps:
// every path is valid, a path is found exactly when the goal is reachable,
// no path is cheaper than the optimum (found by an optimal search with the
// same moves and costs), and the excess over the optimum stays within the
// bounds measured for the search as it is (mean and worst over the set).
TEST(CAStarGridMaps, PathsOnBenchmarkMapsAreValidReachableAndNeverBeatTheOptimum) {
    const std::string root = vorn_test::gridMapsDir(vorn_test::sourceDir());
    const MapCase cases[] = {
        {"dao", "den312d", 3, 40, 10},
        {"dao", "arena2", 4, 40, 3},
        {"rooms", "16room_000", 1, 30, 0},
        {"random", "random512-40-0", 3, 30, 0},
        {"mazes", "maze512-8-0", 3, 20, 0},
        {"bg512", "AR0011SR", 3, 30, 0},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const MapCase& c : cases) files.push_back({c.set, c.name});
    const std::string missing = vorn_test::missingGridMapFiles(root, files);
    ASSERT_EQ("", missing) << "the grid maps belong to the repository (tests/data/gridmaps)";

    // Excess = cost / optimal cost - 1. The search is deterministic; on this
    // query set it measures, in eight directions, mean 0.0497 and worst
    // 0.2004 (190 queries), in four directions mean 0.0016 and worst 0.0171
    // (65 queries). The bounds leave a little room above that; a change of
    // the search that makes its paths worse shows here.
    const double kMeanExcessBound[2] = {0.005, 0.055};  // four, eight directions
    const double kWorstExcessBound[2] = {0.03, 0.22};

    double excessSum[2] = {0, 0}, excessWorst[2] = {0, 0};
    size_t excessCount[2] = {0, 0}, unreachable = 0;
    vorn_test::TempDir dir;
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridMap m;
        ASSERT_TRUE(vorn_test::loadGridMap(root + "/maps/" + c.set + "/" + c.name + ".map", &m));
        std::vector<GridQuery> all = vorn_test::loadScenarios(root + "/scenarios/" + c.set + "/" + c.name + ".map.scen");
        ASSERT_FALSE(all.empty());

        // One pixel per cell through the real encoder and decoder.
        std::vector<uint8_t> px(m.cells.size() * size_t(c.bytesPerPixel));
        for (size_t i = 0; i < m.cells.size(); ++i)
            for (int k = 0; k < c.bytesPerPixel; ++k) px[i * c.bytesPerPixel + k] = k == 3 ? 255 : m.cells[i];
        std::string image = dir.write(std::string(c.name) + ".png",
                                      vorn_test::encodePng8(m.width, m.height, c.bytesPerPixel, px.data()));
        CAStar astar(image);
        ASSERT_EQ(m.width, astar.getWidth());
        ASSERT_EQ(m.height, astar.getHeight());
        vorn_test::ReferenceAStar ref;
        if (c.referenceQueries) ref.setGrid(m.width, m.height, m.cells.data());
        vorn_test::OptimalSearch optimal(m);

        std::vector<GridQuery> sample = vorn_test::sampleQueries(all, c.queries);
        double mapSum = 0, mapWorst = 0;
        size_t mapCount = 0;
        for (size_t qi = 0; qi < sample.size(); ++qi) {
            const GridQuery& q = sample[qi];
            SCOPED_TRACE(testing::Message() << "query " << q.sx << "," << q.sy << " -> " << q.gx << "," << q.gy);
            for (bool diagonal : {true, false}) {
                if (!diagonal && qi % 3 != 0) continue;  // four directions on a third of them
                astar.SetDiagonal(diagonal);
                // The service's conversion: y-up points back to image rows.
                astar.SetStartAndEnd(astar.MirrorNode(q.sx, m.height - 1 - q.sy),
                                     astar.MirrorNode(q.gx, m.height - 1 - q.gy));
                bool found = astar.FindPath();
                int best = optimal.cost(q.sx, q.sy, q.gx, q.gy, diagonal);
                // Reachability: a path exactly when the optimal search finds one.
                ASSERT_EQ(best >= 0, found) << diagonal;
                if (!found) {
                    ++unreachable;
                    continue;
                }
                std::vector<CCPoint> path;
                astar.GetFinalShortestPath(path);
                int cost;
                double length;
                std::string why;
                ASSERT_TRUE(checkPath(m, q, path, diagonal, &cost, &length, &why)) << why;
                if (!diagonal) cost = int(path.size());  // straight steps cost 1 in four directions
                // Never cheaper than the optimum.
                ASSERT_GE(cost, best) << diagonal;
                if (diagonal) {
                    // The optimal search agrees with the listed lengths:
                    // 0.98995 * L <= C* / 5 <= L (L has 6 digits).
                    EXPECT_GE(best / 5.0, 0.98995 * q.optimal - (1e-5 * q.optimal + 1e-6));
                    EXPECT_LE(best / 5.0, q.optimal + (1e-5 * q.optimal + 1e-6));
                    // Re-costed with 1 / sqrt 2 the path is at least L.
                    EXPECT_GE(length, q.optimal - (1e-5 * q.optimal + 0.01));
                } else {
                    EXPECT_GE(double(path.size()), q.optimal - 0.01);  // L is a lower bound here
                }
                double excess = double(cost) / double(best) - 1;
                excessSum[diagonal] += excess;
                excessWorst[diagonal] = std::max(excessWorst[diagonal], excess);
                ++excessCount[diagonal];
                if (diagonal) {
                    mapSum += excess;
                    mapWorst = std::max(mapWorst, excess);
                    ++mapCount;
                }
                if (qi < c.referenceQueries) {
                    ref.setDiagonal(diagonal);
                    ref.setStartAndEnd(ref.mirror(q.sx, m.height - 1 - q.sy), ref.mirror(q.gx, m.height - 1 - q.gy));
                    ASSERT_TRUE(ref.findPath());
                    std::vector<CCPoint> refPath;
                    ref.getFinalShortestPath(refPath);
                    EXPECT_EQ(refPath, path);
                    EXPECT_EQ(ref.closeList.size(), astar.GetCloseCount());
                }
            }
        }
        std::printf("%-16s %3zu eight-direction queries: excess over the optimum mean %.2f%%, worst %.2f%%\n", c.name,
                    mapCount, mapCount ? 100 * mapSum / double(mapCount) : 0.0, 100 * mapWorst);
    }
    const char* mode[2] = {"four", "eight"};
    for (int d = 1; d >= 0; --d) {
        ASSERT_GT(excessCount[d], 0u);
        double mean = excessSum[d] / double(excessCount[d]);
        std::printf("%s directions, %zu queries: excess over the optimum mean %.4f, worst %.4f\n", mode[d],
                    excessCount[d], mean, excessWorst[d]);
        EXPECT_LE(mean, kMeanExcessBound[d]) << mode[d];
        EXPECT_LE(excessWorst[d], kWorstExcessBound[d]) << mode[d];
    }
    EXPECT_EQ(0u, unreachable);
}

// Goals the start cannot reach: walled off, in a barrier, or on another
// island of the map. The search fails exactly when the optimal one does.
TEST(CAStarGridMaps, UnreachableGoalsAreNotFound) {
    const std::string root = vorn_test::gridMapsDir(vorn_test::sourceDir());
    ASSERT_EQ("", vorn_test::missingGridMapFiles(root, {{"random", "random512-40-0"}}));
    GridMap m;
    ASSERT_TRUE(vorn_test::loadGridMap(root + "/maps/random/random512-40-0.map", &m));
    CAStar astar;
    ASSERT_TRUE(astar.SetBarrierGrid(m.width, m.height, m.cells.data()));
    vorn_test::OptimalSearch optimal(m);
    vorn_test::SplitMix rng(512);
    size_t reachable = 0, unreachable = 0;
    for (int i = 0; i < 120; ++i) {
        int sx = rng.below(m.width), sy = rng.below(m.height), gx = rng.below(m.width), gy = rng.below(m.height);
        if (!m.passable(sx, sy)) continue;
        bool diagonal = i % 2 == 0;
        astar.SetDiagonal(diagonal);
        _NODE s, e;
        s.x = sx; s.y = sy; e.x = gx; e.y = gy;
        astar.SetStartAndEnd(s, e);
        bool found = astar.FindPath();
        int best = optimal.cost(sx, sy, gx, gy, diagonal);
        ASSERT_EQ(best >= 0, found) << sx << "," << sy << " -> " << gx << "," << gy << " diagonal " << diagonal;
        (found ? reachable : unreachable) += 1;
    }
    // Both kinds occur on this map (40 % blocked: many small islands).
    EXPECT_GT(reachable, 10u);
    EXPECT_GT(unreachable, 10u);
}

}  // namespace
