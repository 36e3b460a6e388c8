// Path searches per query, eight directions: CAStar (buckets by f) against
// the literal search it must equal (an open list scanned every pass) and
// against Boost Graph's astar_search (optimal paths), on the same queries.
// Query sets: the 512 x 512 benchmark maps of ../shared/data/gridmaps
// (converted to PNG images and decoded by the engine's image loader) and
// seeded 1024 x 1024 random maps.
// Target: CAStar >= 10x faster than the literal search on the 512 x 512
// maps, with identical paths and close counts. The ratios are printed at
// the end, with how far the specified search's costs are from optimal.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/pathfind/CAStar.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCImage.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/core/astar/ReferenceAStar.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

using engine::CCPoint;
using vorn_test::GridMap;

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                              boost::property<boost::edge_weight_t, int>>
    Graph;
typedef boost::graph_traits<Graph>::vertex_descriptor Vertex;

struct Query {
    int sx, sy, gx, gy;  // image rows
};

struct MapSet {
    std::string name;
    std::vector<GridMap> maps;
    std::vector<std::unique_ptr<CAStar>> fast;
    std::vector<vorn_test::ReferenceAStar> ref;
    std::vector<std::unique_ptr<Graph>> graphs;
    std::vector<std::vector<Query>> queries;  // per map
    size_t queryCount = 0;
};

// The grid as a graph with the same moves and costs (no corner cutting).
std::unique_ptr<Graph> buildGraph(const GridMap& m) {
    std::unique_ptr<Graph> g(new Graph(size_t(m.width) * m.height));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!m.passable(x, y)) continue;
            for (const DIRECTION& d : g_direct) {
                int nx = x + d.dx, ny = y + d.dy;
                if (!m.passable(nx, ny)) continue;
                bool diag = d.dx && d.dy;
                if (diag && (!m.passable(nx - d.dx, ny) || !m.passable(nx, ny - d.dy))) continue;
                boost::add_edge(Vertex(y * m.width + x), Vertex(ny * m.width + nx), diag ? 7 : 5, *g);
            }
        }
    return g;
}

struct FoundGoal {};

class Octile : public boost::astar_heuristic<Graph, int> {
public:
    Octile(int width, Vertex goal) : m_w(width), m_gx(int(goal) % width), m_gy(int(goal) / width) {}
    int operator()(Vertex v) const {
        int dx = std::abs(int(v) % m_w - m_gx), dy = std::abs(int(v) / m_w - m_gy);
        return std::min(dx, dy) * 7 + std::abs(dx - dy) * 5;
    }

private:
    int m_w, m_gx, m_gy;
};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex u, const Graph&) {
        if (u == m_goal) throw FoundGoal();
    }

private:
    Vertex m_goal;
};

// The optimal cost, or -1.
int boostSearch(const Graph& g, int width, const Query& q, std::vector<Vertex>& pred, std::vector<int>& dist) {
    Vertex s = Vertex(q.sy * width + q.sx), t = Vertex(q.gy * width + q.gx);
    try {
        boost::astar_search(g, s, Octile(width, t),
                            boost::predecessor_map(&pred[0]).distance_map(&dist[0]).visitor(StopAtGoal(t)));
    } catch (const FoundGoal&) {
        return dist[t];
    }
    return -1;
}

void addMap(MapSet& set, GridMap m, std::vector<Query> queries) {
    // Through a real image file format and the engine's decoder.
    std::vector<uint8_t> rgb(m.cells.size() * 3);
    for (size_t i = 0; i < m.cells.size(); ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = m.cells[i];
    std::string png = vorn_test::encodePng8(m.width, m.height, 3, rgb.data());
    engine::CCImage image;
    image.initWithImageData(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    std::unique_ptr<CAStar> a(new CAStar);
    a->LoadFromImage(image);
    vorn_test::ReferenceAStar r;
    r.setGrid(m.width, m.height, m.cells.data());
    set.graphs.push_back(buildGraph(m));
    set.fast.push_back(std::move(a));
    set.ref.push_back(std::move(r));
    set.queryCount += queries.size();
    set.queries.push_back(std::move(queries));
    set.maps.push_back(std::move(m));
}

// The repository root, from this file's own path (bench/pathfind.cpp).
std::string sourceRoot() {
    std::string f = __FILE__;
    size_t cut = f.rfind("/bench/");
    return cut == std::string::npos ? std::string(".") : f.substr(0, cut);
}

MapSet& gridMaps512() {
    static MapSet set = [] {
        MapSet s;
        s.name = "gridmaps512";
        std::string root = vorn_test::gridMapsDir(sourceRoot());
        if (root.empty()) return s;
        const char* maps[][2] = {{"bg512", "AR0011SR"}, {"rooms", "16room_000"}, {"random", "random512-10-0"},
                                 {"random", "random512-40-0"}, {"wc3maps512", "divideandconquer"}, {"mazes", "maze512-8-0"}};
        for (auto& mp : maps) {
            GridMap m;
            if (!vorn_test::loadGridMap(root + "/maps/" + mp[0] + "/" + mp[1] + ".map", &m)) continue;
            std::vector<vorn_test::GridQuery> all =
                vorn_test::loadScenarios(root + "/scenarios/" + mp[0] + "/" + mp[1] + ".map.scen");
            std::vector<Query> qs;
            for (const vorn_test::GridQuery& q : vorn_test::sampleQueries(all, 6)) qs.push_back({q.sx, q.sy, q.gx, q.gy});
            addMap(s, std::move(m), std::move(qs));
        }
        return s;
    }();
    return set;
}

MapSet& random1024() {
    static MapSet set = [] {
        MapSet s;
        s.name = "random1024";
        vorn_test::SplitMix rng(1024);
        for (int k = 0; k < 2; ++k) {
            GridMap m = vorn_test::randomGrid(rng, 1024, 1024, 20 + 10 * k);
            std::vector<Query> qs;
            while (qs.size() < 3) {
                Query q = {rng.below(1024), rng.below(1024), rng.below(1024), rng.below(1024)};
                if (std::abs(q.sx - q.gx) + std::abs(q.sy - q.gy) < 600) continue;  // long queries
                if (!m.passable(q.sx, q.sy) || !m.passable(q.gx, q.gy)) continue;
                qs.push_back(q);
            }
            addMap(s, std::move(m), std::move(qs));
        }
        return s;
    }();
    return set;
}

MapSet& setFor(int index) { return index == 0 ? gridMaps512() : random1024(); }

struct Check {
    size_t queries = 0, identical = 0, found = 0;
    double costRatioSum = 0, costRatioWorst = 1;
};
std::map<std::string, Check> g_checks;

// Before timing: the fast search against the literal one and the optimum.
void verify(MapSet& s) {
    Check& c = g_checks[s.name];
    if (c.queries) return;
    for (size_t mi = 0; mi < s.maps.size(); ++mi) {
        const GridMap& m = s.maps[mi];
        std::vector<Vertex> pred(m.cells.size());
        std::vector<int> dist(m.cells.size());
        for (const Query& q : s.queries[mi]) {
            _NODE a, b;
            a.x = q.sx; a.y = q.sy; b.x = q.gx; b.y = q.gy;
            CAStar& f = *s.fast[mi];
            f.SetDiagonal(true);
            f.SetStartAndEnd(a, b);
            bool ff = f.FindPath();
            std::vector<CCPoint> fp, rp;
            f.GetFinalShortestPath(fp);
            vorn_test::ReferenceAStar& r = s.ref[mi];
            r.setDiagonal(true);
            r.setStartAndEnd(a, b);
            bool rf = r.findPath();
            r.getFinalShortestPath(rp);
            ++c.queries;
            if (ff == rf && fp == rp && f.GetCloseCount() == r.closeList.size()) ++c.identical;
            int best = boostSearch(*s.graphs[mi], m.width, q, pred, dist);
            if (ff && best > 0) {
                ++c.found;
                int cost = 0;
                CCPoint p(float(q.sx), float(m.height - 1 - q.sy));
                for (const CCPoint& pt : fp) {
                    cost += (pt.x != p.x && pt.y != p.y) ? 7 : 5;
                    p = pt;
                }
                double ratio = double(cost) / best;
                c.costRatioSum += ratio;
                c.costRatioWorst = std::max(c.costRatioWorst, ratio);
            }
        }
    }
}

void BM_CAStar(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!s.queryCount) return state.SkipWithError("no maps");
    verify(s);
    std::vector<CCPoint> path;
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi)
            for (const Query& q : s.queries[mi]) {
                _NODE a, b;
                a.x = q.sx; a.y = q.sy; b.x = q.gx; b.y = q.gy;
                CAStar& f = *s.fast[mi];
                f.SetDiagonal(true);
                f.SetStartAndEnd(a, b);
                if (f.FindPath()) f.GetFinalShortestPath(path);
                benchmark::DoNotOptimize(path.data());
            }
    state.counters["queries"] = double(s.queryCount);
    state.SetLabel(s.name);
}

void BM_Literal(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!s.queryCount) return state.SkipWithError("no maps");
    verify(s);
    std::vector<CCPoint> path;
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi)
            for (const Query& q : s.queries[mi]) {
                vorn_test::ReferenceAStar& r = s.ref[mi];
                r.setDiagonal(true);
                r.setStartAndEnd(r.mirror(q.sx, s.maps[mi].height - 1 - q.sy),
                                 r.mirror(q.gx, s.maps[mi].height - 1 - q.gy));
                if (r.findPath()) r.getFinalShortestPath(path);
                benchmark::DoNotOptimize(path.data());
            }
    state.counters["queries"] = double(s.queryCount);
    state.SetLabel(s.name);
}

void BM_BoostAStar(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!s.queryCount) return state.SkipWithError("no maps");
    verify(s);
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi) {
            std::vector<Vertex> pred(s.maps[mi].cells.size());
            std::vector<int> dist(s.maps[mi].cells.size());
            for (const Query& q : s.queries[mi]) benchmark::DoNotOptimize(boostSearch(*s.graphs[mi], s.maps[mi].width, q, pred, dist));
        }
    state.counters["queries"] = double(s.queryCount);
    state.SetLabel(s.name);
}

BENCHMARK(BM_CAStar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Literal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BoostAStar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        for (int i = 0; i < 2; ++i) {
            std::string arg = "/" + std::to_string(i);
            const std::string name = setFor(i).name;
            double fast = r.time("BM_CAStar" + arg), lit = r.time("BM_Literal" + arg),
                   boost = r.time("BM_BoostAStar" + arg);
            if (fast <= 0) continue;
            double n = double(setFor(i).queryCount);
            std::printf("%s: per query CAStar %.3f ms, literal %.3f ms, Boost astar_search %.3f ms\n", name.c_str(),
                        fast / n, lit / n, boost / n);
            std::printf("%s: literal / CAStar = %.1fx%s, Boost astar_search / CAStar = %.2fx\n", name.c_str(),
                        lit / fast, i == 0 ? " (target >= 10x)" : "", boost / fast);
            const Check& c = g_checks[name];
            std::printf("%s: %zu of %zu queries identical to the literal search; cost / optimal over %zu found: "
                        "mean %.4f, worst %.4f\n",
                        name.c_str(), c.identical, c.queries, c.found, c.found ? c.costRatioSum / double(c.found) : 0.0,
                        c.costRatioWorst);
        }
    });
}
