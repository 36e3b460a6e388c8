// Path searches per query, eight directions: CAStar (buckets by f,
// generation-stamped cells) against the literal search it must equal (an
// open list scanned every pass, flag grids zeroed per request; kept lean, with
// nothing allocated per pass) and against Boost Graph's astar_search
// (optimal paths), on the same queries.
//
// Query sets:
//   gridmaps512  the four 512 x 512 maps of tests/data/gridmaps, 75 scenario
//                queries each (300), converted to PNG images and decoded by
//                the engine's image loader;
//   random1024   seeded 1024 x 1024 random maps, long queries;
//   short<N>     seeded N x N random maps (N = 64, 1024, 2048), 400 queries
//                whose paths are about 10 cells long: what a short query
//                costs as the map grows.
// Before timing, every query of a set is run through both searches: paths,
// found flags and close counts must be identical, or the program fails.
// The maps are part of the repository; without them the program fails.
// Target: CAStar >= 10x faster than the literal search on gridmaps512.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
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

// Vertices live in a vector (vecS), so a Vertex is a plain index. The rest of the code depends on
// that: it computes y * width + x to name a cell and indexes the pred and dist vectors with the
// result.
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                              boost::property<boost::edge_weight_t, int>>
    Graph;
typedef boost::graph_traits<Graph>::vertex_descriptor Vertex;

struct Query {
    int sx, sy, gx, gy;  // image rows
};

// The vectors run in parallel: entry mi of maps, fast, ref and queries belongs to the same map, so
// addMap must push to all of them together. graphs follows the same order but stays empty when
// withBoost is false, so test that flag before indexing it. queryCount is the total over all maps.
struct MapSet {
    std::string name;
    bool withBoost = true;
    std::vector<GridMap> maps;
    std::vector<std::unique_ptr<CAStar>> fast;
    std::vector<std::unique_ptr<vorn_test::ReferenceAStar>> ref;
    std::vector<std::unique_ptr<Graph>> graphs;
    std::vector<std::vector<Query>> queries;  // per map
    size_t queryCount = 0;
};

// The grid as a graph with the same moves and costs (no corner cutting).
std::unique_ptr<Graph> buildGraph(const GridMap& m) {
    // Blocked cells get a vertex too, without edges, so that the index y * width + x holds for the
    // whole grid.
    std::unique_ptr<Graph> g(new Graph(size_t(m.width) * m.height));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!m.passable(x, y)) continue;
            for (const DIRECTION& d : g_direct) {
                // At the border nx or ny can lie off the map, so passable is asked before the pair
                // is turned into a vertex index.
                int nx = x + d.dx, ny = y + d.dy;
                if (!m.passable(nx, ny)) continue;
                bool diag = d.dx && d.dy;
                // A diagonal move also needs both cells it passes between. From (3, 3) by (1, 1)
                // the target is (4, 4), and the two cells tested here are (3, 4) and (4, 3).
                if (diag && (!m.passable(nx - d.dx, ny) || !m.passable(nx, ny - d.dy))) continue;
                boost::add_edge(Vertex(y * m.width + x), Vertex(ny * m.width + nx), diag ? 7 : 5, *g);
            }
        }
    return g;
}

// Thrown by StopAtGoal to leave astar_search early, since the algorithm otherwise runs until its
// queue is empty.
struct FoundGoal {};

class Octile : public boost::astar_heuristic<Graph, int> {
public:
    // Splits the goal index back into column and row: at width 512, vertex 1030 is column 6, row
    // 2.
    Octile(int width, Vertex goal) : m_w(width), m_gx(int(goal) % width), m_gy(int(goal) / width) {}
    int operator()(Vertex v) const {
        int dx = std::abs(int(v) % m_w - m_gx), dy = std::abs(int(v) / m_w - m_gy);
        // The cost on an empty grid: diagonal steps for the shorter distance, straight ones for
        // the rest. With dx = 3 and dy = 10 that is 3 * 7 + 7 * 5 = 56. Obstacles can only make
        // the true cost larger, so the estimate never exceeds it and the result is optimal.
        return std::min(dx, dy) * 7 + std::abs(dx - dy) * 5;
    }

private:
    int m_w, m_gx, m_gy;
};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
    // Boost calls this when a vertex leaves the queue, at which point its distance is final under
    // this heuristic. Stopping when the goal is first discovered could return a cost that a later
    // route would still lower.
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
        // pred and dist need one element per vertex. This form of astar_search initialises both
        // maps itself, so callers can reuse the same buffers from query to query without clearing
        // them.
        boost::astar_search(g, s, Octile(width, t),
                            boost::predecessor_map(&pred[0]).distance_map(&dist[0]).visitor(StopAtGoal(t)));
    } catch (const FoundGoal&) {
        return dist[t];
    }
    // The queue ran empty without reaching the goal, so there is no path. A query whose start is
    // its goal returns 0 instead, through the catch above.
    return -1;
}

void addMap(MapSet& set, GridMap m, std::vector<Query> queries) {
    // Through a real image file format and the engine's decoder.
    std::vector<uint8_t> rgb(m.cells.size() * 3);
    // One cell byte goes into all three channels, giving a grey pixel of the same value.
    for (size_t i = 0; i < m.cells.size(); ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = m.cells[i];
    std::string png = vorn_test::encodePng8(m.width, m.height, 3, rgb.data());
    engine::CCImage image;
    image.initWithImageData(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    std::unique_ptr<CAStar> a(new CAStar);
    // A map with the wrong size would make every later comparison meaningless, so the program
    // stops here instead of timing it.
    if (!a->LoadFromImage(image) || a->getWidth() != m.width || a->getHeight() != m.height) {
        std::fprintf(stderr, "%s: the map image did not decode\n", set.name.c_str());
        std::exit(1);
    }
    std::unique_ptr<vorn_test::ReferenceAStar> r(new vorn_test::ReferenceAStar);
    r->setGrid(m.width, m.height, m.cells.data());
    if (set.withBoost) set.graphs.push_back(buildGraph(m));
    set.fast.push_back(std::move(a));
    set.ref.push_back(std::move(r));
    // The size has to be read before queries is moved from on the next line; likewise m is moved
    // last, after the encoder, the reference grid and the graph have used it.
    set.queryCount += queries.size();
    set.queries.push_back(std::move(queries));
    set.maps.push_back(std::move(m));
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The repository root, from this file's own path (bench/pathfind.cpp): as
// given when absolute, otherwise relative to the build tree the program was
// built in (the folder above bench/, where the program lives) or to the
// working folder.
std::string sourceRoot() {
    std::string f = __FILE__;
    // Keeps what precedes the known suffix: "/src/bench/pathfind.cpp" gives "/src/",
    // "../bench/pathfind.cpp" gives "../", and a path without the suffix gives an empty string.
    size_t cut = f.rfind("bench/pathfind.cpp");
    std::string rel = cut == std::string::npos ? std::string() : f.substr(0, cut);
    std::vector<std::string> bases;
    char exe[PATH_MAX];
    // readlink does not terminate the buffer, so the string below is built from the returned
    // length. On failure n is -1 and only the working folder is tried.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string e(exe, size_t(n));
        size_t slash = e.rfind('/');
        if (slash != std::string::npos) bases.push_back(e.substr(0, slash) + "/../");  // <build>/bench/..
    }
    bases.push_back("");
    // An absolute path must not be prefixed with the program's folder, so the candidates are
    // replaced by a single empty prefix.
    if (!rel.empty() && rel[0] == '/') bases.assign(1, "");
    // The fallback when no candidate holds the maps; requireGridMaps then reports what is missing.
    // bases has at least one entry here, so front() is valid.
    std::string root = bases.front() + rel;
    for (const std::string& b : bases)
        if (isDir(b + rel + "tests/data/gridmaps")) {
            root = b + rel;
            break;
        }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root.empty() ? std::string(".") : root;
}

// Each pair is the folder and the file stem, used for both the .map and the .map.scen path.
const std::vector<std::pair<std::string, std::string>> kMaps512 = {
    {"rooms", "16room_000"}, {"random", "random512-40-0"}, {"mazes", "maze512-8-0"}, {"bg512", "AR0011SR"}};

// Fails the program when the maps are missing.
std::string requireGridMaps() {
    std::string root = vorn_test::gridMapsDir(sourceRoot());
    std::string missing = vorn_test::missingGridMapFiles(root, kMaps512);
    if (!missing.empty()) {
        std::fprintf(stderr, "bench_pathfind: the grid maps belong to the repository (tests/data/gridmaps): %s\n",
                     missing.c_str());
        std::exit(1);
    }
    return root;
}

// Built on first use and kept until exit, so the benchmarks and the report in main share the same
// maps and searches. The reference is not const because a search changes the state of its CAStar
// or ReferenceAStar.
MapSet& gridMaps512() {
    static MapSet set = [] {
        MapSet s;
        s.name = "gridmaps512";
        std::string root = requireGridMaps();
        for (auto& mp : kMaps512) {
            GridMap m;
            if (!vorn_test::loadGridMap(root + "/maps/" + mp.first + "/" + mp.second + ".map", &m)) {
                std::fprintf(stderr, "bench_pathfind: cannot read the map %s\n", mp.second.c_str());
                std::exit(1);
            }
            std::vector<vorn_test::GridQuery> all =
                vorn_test::loadScenarios(root + "/scenarios/" + mp.first + "/" + mp.second + ".map.scen");
            std::vector<Query> qs;
            for (const vorn_test::GridQuery& q : vorn_test::sampleQueries(all, 75)) qs.push_back({q.sx, q.sy, q.gx, q.gy});
            // The set must hold exactly 75 queries per map, or times per query would no longer
            // compare between runs.
            if (qs.size() != 75) {
                std::fprintf(stderr, "bench_pathfind: too few scenario queries for %s\n", mp.second.c_str());
                std::exit(1);
            }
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
        // A fixed seed gives the same maps and queries on each run. The order of the rng calls is
        // part of that: an extra draw changes everything after it.
        vorn_test::SplitMix rng(1024);
        for (int k = 0; k < 2; ++k) {
            GridMap m = vorn_test::randomGrid(rng, 1024, 1024, 20 + 10 * k);
            std::vector<Query> qs;
            while (qs.size() < 10) {
                Query q = {rng.below(1024), rng.below(1024), rng.below(1024), rng.below(1024)};
                // The distance is the sum of both axes: (100, 200) to (500, 450) is 400 + 250 =
                // 650 and is kept.
                if (std::abs(q.sx - q.gx) + std::abs(q.sy - q.gy) < 600) continue;  // long queries
                // Only the end cells are tested, not whether a path joins them, so a query in this
                // set may turn out to have no path.
                if (!m.passable(q.sx, q.sy) || !m.passable(q.gx, q.gy)) continue;
                qs.push_back(q);
            }
            addMap(s, std::move(m), std::move(qs));
        }
        return s;
    }();
    return set;
}

// 400 reachable queries whose goal lies 10 cells across from the start
// (paths of 10 to about 14 steps), spread over a size x size random map.
MapSet makeShort(int size) {
    MapSet s;
    s.name = "short" + std::to_string(size);
    s.withBoost = false;
    vorn_test::SplitMix rng(uint64_t(size) * 7919);
    GridMap m = vorn_test::randomGrid(rng, size, size, 20);
    // A separate search filters the candidates, so that only queries with a short path reach the
    // set.
    CAStar probe;
    probe.SetBarrierGrid(size, size, m.cells.data());
    probe.SetDiagonal(true);
    std::vector<Query> qs;
    std::vector<CCPoint> path;
    while (qs.size() < 400) {
        Query q;
        // Leaves room for the goal: at size 64 a start column drawn from 0 to 53 puts the goal
        // column at 63 at most, still on the map. The row works the same way with its offset of up
        // to 10.
        q.sx = rng.below(size - 10);
        q.sy = rng.below(size - 10);
        q.gx = q.sx + 10;
        q.gy = q.sy + rng.below(11);
        if (!m.passable(q.sx, q.sy) || !m.passable(q.gx, q.gy)) continue;
        _NODE a, b;
        a.x = q.sx; a.y = q.sy; b.x = q.gx; b.y = q.gy;
        probe.SetStartAndEnd(a, b);
        if (!probe.FindPath()) continue;
        probe.GetFinalShortestPath(path);
        // Drops goals that are near in distance but need a detour around obstacles, since those
        // would not measure a short query.
        if (path.size() > 14) continue;
        qs.push_back(q);
    }
    addMap(s, std::move(m), std::move(qs));
    return s;
}

MapSet& short64() {
    static MapSet set = makeShort(64);
    return set;
}
MapSet& short1024() {
    static MapSet set = makeShort(1024);
    return set;
}
MapSet& short2048() {
    static MapSet set = makeShort(2048);
    return set;
}

const int kSetCount = 5;
// The index is the benchmark argument registered below and the loop counter in main, so the cases,
// kSetCount and the registrations must change together. Each set is built only when first asked
// for.
MapSet& setFor(int index) {
    switch (index) {
        case 0: return gridMaps512();
        case 1: return random1024();
        case 2: return short64();
        case 3: return short1024();
        default: return short2048();
    }
}

// found counts only the queries whose cost was compared with Boost's, not every path found; sets
// without graphs leave it at 0. The excess values are fractions, 0.06 meaning 6% above the
// optimum.
struct Check {
    size_t queries = 0, identical = 0, found = 0;
    double excessSum = 0, excessWorst = 0;
};
// Filled by verify under the set's name and read again by the report in main.
std::map<std::string, Check> g_checks;
bool g_failed = false;

// Before timing: the fast search against the literal one (and the optimum).
const Check& verify(MapSet& s) {
    Check& c = g_checks[s.name];
    // A non-zero count marks a set that is already verified, so the benchmarks sharing it pay for
    // the comparison once.
    if (c.queries) return c;
    for (size_t mi = 0; mi < s.maps.size(); ++mi) {
        const GridMap& m = s.maps[mi];
        std::vector<Vertex> pred(s.withBoost ? m.cells.size() : 0);
        std::vector<int> dist(s.withBoost ? m.cells.size() : 0);
        for (const Query& q : s.queries[mi]) {
            _NODE a, b;
            a.x = q.sx; a.y = q.sy; b.x = q.gx; b.y = q.gy;
            // The same object serves all queries of its map, as in the timed loop, so the
            // comparison also covers state left over from earlier searches.
            CAStar& f = *s.fast[mi];
            f.SetDiagonal(true);
            f.SetStartAndEnd(a, b);
            bool ff = f.FindPath();
            std::vector<CCPoint> fp, rp;
            if (ff) f.GetFinalShortestPath(fp);
            vorn_test::ReferenceAStar& r = *s.ref[mi];
            r.setDiagonal(true);
            r.setStartAndEnd(a, b);
            bool rf = r.findPath();
            if (rf) r.getFinalShortestPath(rp);
            ++c.queries;
            // The points are compared exactly, and equal close counts show that both searches did
            // the same amount of work, not just that they reached the same path. If neither finds
            // a path, both vectors are empty and match.
            if (ff == rf && fp == rp && f.GetCloseCount() == r.closeList.size()) ++c.identical;
            if (!s.withBoost || !ff) continue;
            int best = boostSearch(*s.graphs[mi], m.width, q, pred, dist);
            // Skips -1 (no path) and 0 (start equals goal), which would make the division below
            // fail.
            if (best <= 0) continue;
            ++c.found;
            int cost = 0;
            // Path points count rows from the bottom while queries use image rows, so the start is
            // flipped: in a map 512 high, row 0 becomes 511. Without this the first move could be
            // priced wrongly.
            CCPoint p(float(q.sx), float(m.height - 1 - q.sy));
            for (const CCPoint& pt : fp) {
                // Each point counts as one move from the point before it; a change in both
                // coordinates is a diagonal.
                cost += (pt.x != p.x && pt.y != p.y) ? 7 : 5;
                p = pt;
            }
            double excess = double(cost) / best - 1;
            c.excessSum += excess;
            c.excessWorst = std::max(c.excessWorst, excess);
        }
    }
    if (c.identical != c.queries) g_failed = true;
    return c;
}

// Runs before the timing loop, so building and verifying a set is not measured. A caller must
// return at once when this is false.
bool prepare(benchmark::State& state, MapSet& s) {
    const Check& c = verify(s);
    if (c.identical != c.queries) {
        state.SkipWithError("CAStar and the literal search differ");
        return false;
    }
    return true;
}

void finish(benchmark::State& state, const MapSet& s) {
    state.counters["queries"] = double(s.queryCount);
    state.SetLabel(s.name);
}

// One iteration is a pass over all queries of the set; main divides by queryCount to get the time
// per query.
void BM_CAStar(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!prepare(state, s)) return;
    std::vector<CCPoint> path;
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi) {
            CAStar& f = *s.fast[mi];
            for (const Query& q : s.queries[mi]) {
                _NODE a, b;
                a.x = q.sx; a.y = q.sy; b.x = q.gx; b.y = q.gy;
                f.SetDiagonal(true);
                f.SetStartAndEnd(a, b);
                if (f.FindPath()) f.GetFinalShortestPath(path);
                benchmark::DoNotOptimize(path.data());
            }
        }
    finish(state, s);
}

void BM_Literal(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!prepare(state, s)) return;
    std::vector<CCPoint> path;
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi) {
            vorn_test::ReferenceAStar& r = *s.ref[mi];
            for (const Query& q : s.queries[mi]) {
                r.setDiagonal(true);
                r.setStartAndEnd(r.mirror(q.sx, s.maps[mi].height - 1 - q.sy),
                                 r.mirror(q.gx, s.maps[mi].height - 1 - q.gy));
                if (r.findPath()) r.getFinalShortestPath(path);
                benchmark::DoNotOptimize(path.data());
            }
        }
    finish(state, s);
}

void BM_BoostAStar(benchmark::State& state) {
    MapSet& s = setFor(int(state.range(0)));
    if (!prepare(state, s)) return;
    // Sized per map before the loop, so the timed part allocates neither buffer.
    std::vector<std::vector<Vertex>> pred;
    std::vector<std::vector<int>> dist;
    for (const GridMap& m : s.maps) {
        pred.emplace_back(m.cells.size());
        dist.emplace_back(m.cells.size());
    }
    for (auto _ : state)
        for (size_t mi = 0; mi < s.maps.size(); ++mi)
            for (const Query& q : s.queries[mi])
                benchmark::DoNotOptimize(boostSearch(*s.graphs[mi], s.maps[mi].width, q, pred[mi], dist[mi]));
    finish(state, s);
}

// Every side runs more than one iteration over its whole query set.
BENCHMARK(BM_CAStar)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Literal)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
// Only sets 0 and 1 are registered because the short sets have no graphs, and boostSearch would
// index an empty vector.
BENCHMARK(BM_BoostAStar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Checked before any benchmark starts, so missing maps end the program at once even when only
    // other sets are selected.
    requireGridMaps();
    vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        for (int i = 0; i < kSetCount; ++i) {
            std::string arg = "/" + std::to_string(i);
            MapSet& s = setFor(i);
            double fast = r.time("BM_CAStar" + arg), lit = r.time("BM_Literal" + arg),
                   boost = r.time("BM_BoostAStar" + arg);
            if (fast <= 0) continue;
            double n = double(s.queryCount);
            // Times are in milliseconds per iteration over the whole set.
            std::printf("%s: %zu queries, per query CAStar %.2f us", s.name.c_str(), s.queryCount, 1000 * fast / n);
            // Milliseconds per pass become microseconds per query: 30 ms over 300 queries is 1000
            // * 30 / 300 = 100 us. The tests for > 0 leave out searches without a time, such as
            // Boost on the short sets.
            if (lit > 0) std::printf(", literal %.2f us", 1000 * lit / n);
            if (boost > 0) std::printf(", Boost astar_search %.2f us", 1000 * boost / n);
            if (lit > 0)
                std::printf("\n%s: literal / CAStar = %.1fx%s", s.name.c_str(), lit / fast,
                            i == 0 ? " (target >= 10x)" : "");
            // Continues the line of the literal ratio with a comma, or starts a new line with the
            // set's name when there was none.
            if (boost > 0) std::printf("%s Boost astar_search / CAStar = %.2fx", lit > 0 ? "," : ("\n" + s.name + ":").c_str(), boost / fast);
            const Check& c = g_checks[s.name];
            std::printf("\n%s: %zu of %zu queries identical to the literal search (paths, found, close counts)",
                        s.name.c_str(), c.identical, c.queries);
            if (c.found)
                std::printf("; excess over the optimum over %zu found: mean %.2f%%, worst %.2f%%", c.found,
                            100 * c.excessSum / double(c.found), 100 * c.excessWorst);
            std::printf("\n");
        }
    });
    // The exit status carries the mismatch, so a script notices it without reading the output.
    if (g_failed) {
        std::fprintf(stderr, "bench_pathfind: CAStar and the literal search gave different results\n");
        return 1;
    }
    return 0;
}
