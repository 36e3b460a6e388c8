// Public benchmark maps (tests/data/gridmaps) through the image decoder and
// the service: every returned path must be walkable as the search defines
// it, every packed path walkable segment by segment from the start cell,
// and no path may be cheaper than the known optimum. How far the search's
// costs are from optimal is reported here; the A* suite holds it to a
// bound (it keeps the first cost it finds for a cell, so its paths are not
// always the shortest).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/pathfind/PathFinder.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/ScriptHost.h"

using vorn_test::GridMap;
using vorn_test::GridQuery;

namespace {

const char* kServiceMain =
    "got = {}\n"
    "function ask(i, map, fx, fy, tx, ty, pack)\n"
    "  return PathFinder:getInstance():inquirePath(map, true, ccp(fx, fy), ccp(tx, ty), pack, function(ok, r)\n"
    "    local t = {}\n"
    "    if r then for k = 0, r:getStepCount() - 1 do local p = r:getStep(k); t[#t + 1] = p.x .. ',' .. p.y end end\n"
    "    got[i] = tostring(ok) .. ' ' .. table.concat(t, ' ')\n"
    "  end)\n"
    "end\n";

struct Check {
    bool valid = false;
    std::string why;
    int cost = 0;           // straight 5, diagonal 7
    double unitCost = 0;    // straight 1, diagonal sqrt 2
};

// Walks a path given as image-row cells from the start.
Check walk(const GridMap& map, int sx, int sy, int gx, int gy, const std::vector<std::pair<int, int>>& cells) {
    Check c;
    int x = sx, y = sy;
    for (const auto& cell : cells) {
        int dx = cell.first - x, dy = cell.second - y;
        if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0)) {
            c.why = "not a unit step";
            return c;
        }
        if (!map.passable(cell.first, cell.second)) {
            c.why = "blocked cell";
            return c;
        }
        if (dx != 0 && dy != 0 && (!map.passable(x + dx, y) || !map.passable(x, y + dy))) {
            c.why = "corner cut";
            return c;
        }
        bool diagonal = dx != 0 && dy != 0;
        c.cost += diagonal ? 7 : 5;
        c.unitCost += diagonal ? std::sqrt(2.0) : 1.0;
        x = cell.first;
        y = cell.second;
    }
    if (x != gx || y != gy) {
        c.why = "does not end at the goal";
        return c;
    }
    c.valid = true;
    return c;
}

}  // namespace

// "true x,y x,y ..." (y upward) as cells with rows from the top.
std::vector<std::pair<int, int>> cellsOf(const std::string& answer, int height) {
    std::vector<std::pair<int, int>> cells;
    std::istringstream in(answer.substr(5));
    std::string step;
    while (in >> step) {
        int x = 0, y = 0;
        if (std::sscanf(step.c_str(), "%d,%d", &x, &y) != 2) return {};
        cells.push_back({x, height - 1 - y});
    }
    return cells;
}

TEST(GridMapsServiceTest, PathsOnBenchmarkMapsAreWalkableAndNeverBeatTheOptimum) {
    const std::string root = vorn_test::gridMapsDir(vorn_test::sourceDir());
    const char* names[][2] = {
        {"dao", "arena2"}, {"dao", "den312d"}, {"random", "random512-40-0"}, {"mazes", "maze512-8-0"},
    };
    std::vector<std::pair<std::string, std::string>> dataFiles;
    for (auto& n : names) dataFiles.push_back({n[0], n[1]});
    ASSERT_EQ("", vorn_test::missingGridMapFiles(root, dataFiles))
        << "the grid maps belong to the repository (tests/data/gridmaps)";
    const size_t kPerMap = 20;

    std::vector<vorn_test::ScriptHost::File> files = {{"scripts/main.lua", kServiceMain}};
    std::vector<GridMap> maps;
    std::vector<std::vector<GridQuery>> queries;
    for (auto& n : names) {
        GridMap m;
        ASSERT_TRUE(vorn_test::loadGridMap(root + "/maps/" + n[0] + "/" + n[1] + ".map", &m)) << n[1];
        // 24-bit RGB, one pixel per cell, as game maps are stored.
        std::vector<unsigned char> px;
        px.reserve(m.cells.size() * 3);
        for (uint8_t v : m.cells) px.insert(px.end(), 3, v);
        files.push_back({std::string("maps/") + n[1] + ".png", vorn_test::encodePng8(m.width, m.height, 3, px.data())});
        queries.push_back(vorn_test::sampleQueries(
            vorn_test::loadScenarios(root + "/scenarios/" + n[0] + "/" + n[1] + ".map.scen"), kPerMap));
        ASSERT_FALSE(queries.back().empty()) << n[1];
        maps.push_back(m);
    }
    vorn_test::ScriptHost host(files);

    // Each query twice: the full path, then the packed one.
    int total = 0;
    for (size_t m = 0; m < maps.size(); ++m)
        for (const GridQuery& q : queries[m])
            for (const char* pack : {"false", "true"}) {
                // Scenario rows count from the top; the service counts y upward.
                int h = maps[m].height;
                std::ostringstream call;
                call << "ask(" << ++total << ", 'maps/" << names[m][1] << ".png', " << q.sx << ", " << (h - 1 - q.sy)
                     << ", " << q.gx << ", " << (h - 1 - q.gy) << ", " << pack << ")";
                ASSERT_EQ("", host.run(call.str()));
            }
    ASSERT_TRUE(PathFinder::getInstance()->waitForResults(size_t(total), 600000));
    host.step(total);
    ASSERT_EQ(std::to_string(total), host.eval("#got"));

    int index = 0;
    size_t turnsAtTheStart = 0;
    for (size_t m = 0; m < maps.size(); ++m) {
        double worst = 0, sum = 0;
        int optimal = 0;
        const int h = maps[m].height;
        for (const GridQuery& q : queries[m]) {
            std::string answer = host.eval("got[" + std::to_string(++index) + "]");
            std::string packed = host.eval("got[" + std::to_string(++index) + "]");
            SCOPED_TRACE(std::string(names[m][1]) + " query " + std::to_string(index / 2) + ": " + answer.substr(0, 80));
            ASSERT_EQ(0u, answer.rfind("true ", 0));
            ASSERT_EQ(0u, packed.rfind("true ", 0));
            std::vector<std::pair<int, int>> cells = cellsOf(answer, h);
            Check c = walk(maps[m], q.sx, q.sy, q.gx, q.gy, cells);
            ASSERT_TRUE(c.valid) << c.why;
            // The packed path, walked straight from the start cell to each
            // kept point, crosses exactly the cells of the full path.
            std::vector<std::pair<int, int>> points = cellsOf(packed, h), walked;
            std::string why = vorn_test::walkSegments(maps[m], q.sx, q.sy, q.gx, q.gy, points, true, &walked);
            ASSERT_EQ("", why) << packed.substr(0, 120);
            ASSERT_EQ(cells, walked);
            if (!points.empty() && points.front() == cells.front() && cells.size() > 1) ++turnsAtTheStart;
            // No path can be cheaper than the optimum, in either costing.
            EXPECT_GE(c.cost / 5.0, 0.98995 * q.optimal - 1e-9);
            EXPECT_GE(c.unitCost, q.optimal - (1e-5 * q.optimal + 0.01));
            double excess = q.optimal > 0 ? c.unitCost / q.optimal - 1 : 0;
            if (excess <= 1e-5 + 0.01 / std::max(q.optimal, 1.0)) ++optimal;
            worst = std::max(worst, excess);
            sum += excess;
        }
        std::printf("[gridmaps] %-16s %zu queries through the service: %d optimal, mean excess %.2f%%, worst %.2f%%\n",
                    names[m][1], queries[m].size(), optimal, 100 * sum / queries[m].size(), 100 * worst);
    }
    // Some of these paths turn at their first point (that turn is kept).
    std::printf("[gridmaps] %zu packed paths keep a turn at their first point\n", turnsAtTheStart);
    EXPECT_GT(turnsAtTheStart, 0u);
}
