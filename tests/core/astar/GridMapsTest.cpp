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

TEST(CAStarGridMaps, PathsOnBenchmarkMapsAreValidAndNoCheaperThanOptimal) {
    std::string root = vorn_test::gridMapsDir(vorn_test::sourceDir());
    if (root.empty()) GTEST_SKIP() << "no grid maps beside the repository (../shared/data/gridmaps or VORN_GRIDMAPS)";

    const MapCase cases[] = {
        {"dao", "den312d", 3, 40, 10},
        {"dao", "arena2", 4, 25, 3},
        {"rooms", "16room_000", 1, 12, 0},
        {"random", "random512-40-0", 3, 12, 0},
        {"mazes", "maze512-8-0", 3, 6, 0},
    };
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

        std::vector<GridQuery> sample = vorn_test::sampleQueries(all, c.queries);
        double worst = 1, sum = 0;
        size_t n = 0;
        for (size_t qi = 0; qi < sample.size(); ++qi) {
            const GridQuery& q = sample[qi];
            SCOPED_TRACE(testing::Message() << "query " << q.sx << "," << q.sy << " -> " << q.gx << "," << q.gy);
            for (bool diagonal : {true, false}) {
                if (!diagonal && qi % 3 != 0) continue;  // four directions on a third of them
                astar.SetDiagonal(diagonal);
                // The service's conversion: y-up points back to image rows.
                astar.SetStartAndEnd(astar.MirrorNode(q.sx, m.height - 1 - q.sy),
                                     astar.MirrorNode(q.gx, m.height - 1 - q.gy));
                ASSERT_TRUE(astar.FindPath()) << diagonal;
                std::vector<CCPoint> path;
                astar.GetFinalShortestPath(path);
                int cost;
                double length;
                std::string why;
                ASSERT_TRUE(checkPath(m, q, path, diagonal, &cost, &length, &why)) << why;
                if (diagonal) {
                    // No path can beat the optimum: integer cost C >= 5 * 0.98995 * L
                    // and re-costed with 1 / sqrt 2 it is at least L.
                    EXPECT_GE(cost / 5.0, 0.98995 * q.optimal - (1e-5 * q.optimal + 1e-6));  // L has 6 digits
                    EXPECT_GE(length, q.optimal - (1e-5 * q.optimal + 0.01));
                    if (q.optimal > 0) {
                        double ratio = length / q.optimal;
                        worst = std::max(worst, ratio);
                        sum += ratio;
                        ++n;
                    }
                } else {
                    EXPECT_GE(double(path.size()), q.optimal - 0.01);  // four-direction steps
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
        std::printf("%-16s %4zu eight-direction queries: length / optimal mean %.4f, worst %.4f\n", c.name, n,
                    n ? sum / double(n) : 1.0, worst);
    }
}

}  // namespace
