#pragma once
// The public benchmark grid maps (text maps and scenario files) kept in the
// repository under tests/data/gridmaps. Shared by the A* tests, the
// path-finder service tests and the path-finding benchmark; all of them
// fail, not skip, when the data is missing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <queue>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vorn_test {

// The folder of the maps in a repository.
inline std::string gridMapsDir(const std::string& repositoryRoot) { return repositoryRoot + "/tests/data/gridmaps"; }

// "" when the folder holds its licence, README and the given map and
// scenario files (set/name pairs); otherwise what is missing.
inline std::string missingGridMapFiles(const std::string& dir,
                                       const std::vector<std::pair<std::string, std::string>>& maps) {
    std::vector<std::string> files = {"LICENSE.txt", "README.md"};
    for (const auto& m : maps) {
        files.push_back("maps/" + m.first + "/" + m.second + ".map");
        files.push_back("scenarios/" + m.first + "/" + m.second + ".map.scen");
    }
    std::string missing;
    for (const std::string& f : files) {
        struct stat st;
        if (::stat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            missing += (missing.empty() ? "" : ", ") + f;
    }
    return missing.empty() ? missing : "missing in " + dir + ": " + missing;
}

// A map as first-channel bytes: 255 passable, 0 blocked; row 0 is the top.
struct GridMap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> cells;
    bool passable(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && cells[size_t(y) * width + x] >= 128;
    }
};

inline bool loadGridMap(const std::string& path, GridMap* map) {
    std::ifstream in(path);
    if (!in) return false;
    std::string word;
    int w = 0, h = 0;
    while (in >> word && word != "map") {
        if (word == "height") in >> h;
        else if (word == "width") in >> w;
        else if (word == "type") in >> word;
    }
    if (w <= 0 || h <= 0) return false;
    map->width = w;
    map->height = h;
    map->cells.assign(size_t(w) * h, 0);
    std::string line;
    std::getline(in, line);
    for (int y = 0; y < h; ++y) {
        if (!std::getline(in, line) || int(line.size()) < w) return false;
        for (int x = 0; x < w; ++x) {
            char c = line[size_t(x)];
            map->cells[size_t(y) * w + x] = (c == '.' || c == 'G' || c == 'S') ? 255 : 0;
        }
    }
    return true;
}

// Coordinates as the scenario files give them: x column, y row from the top.
struct GridQuery {
    int bucket = 0;
    int sx = 0, sy = 0, gx = 0, gy = 0;
    double optimal = 0;  // straight 1, diagonal sqrt 2
};

inline std::vector<GridQuery> loadScenarios(const std::string& path) {
    std::vector<GridQuery> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // version
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        GridQuery q;
        std::string mapName;
        int w, h;
        if (fields >> q.bucket >> mapName >> w >> h >> q.sx >> q.sy >> q.gx >> q.gy >> q.optimal) out.push_back(q);
    }
    return out;
}

// Every n-th query (at least one of each), a sample spread over all lengths.
inline std::vector<GridQuery> sampleQueries(const std::vector<GridQuery>& all, size_t count) {
    std::vector<GridQuery> out;
    if (all.empty() || count == 0) return out;
    size_t step = all.size() > count ? all.size() / count : 1;
    for (size_t i = 0; i < all.size() && out.size() < count; i += step) out.push_back(all[i]);
    return out;
}

// Seeded random grids (a fixed generator, so runs and platforms agree).
struct SplitMix {
    uint64_t state;
    explicit SplitMix(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

inline GridMap randomGrid(SplitMix& rng, int width, int height, int blockedPercent) {
    GridMap m;
    m.width = width;
    m.height = height;
    m.cells.resize(size_t(width) * height);
    for (uint8_t& c : m.cells) c = rng.below(100) < blockedPercent ? uint8_t(rng.below(128)) : uint8_t(128 + rng.below(128));
    return m;
}

// An optimal search with the same moves and integer costs as CAStar
// (straight 5 and diagonal 7 in eight directions, 1 in four; no corner
// cutting): A* with a binary heap and a consistent estimate. Cells as
// (column, row from the top).
class OptimalSearch {
public:
    explicit OptimalSearch(const GridMap& map) : m_map(map), m_g(map.cells.size()) {}

    // The cheapest cost, or -1 when the goal cannot be reached (or the
    // start is the goal: CAStar finds no path then either).
    int cost(int sx, int sy, int gx, int gy, bool diagonal) {
        if (!m_map.passable(sx, sy) || !m_map.passable(gx, gy) || (sx == gx && sy == gy)) return -1;
        const int w = m_map.width;
        const int straight = diagonal ? 5 : 1;
        auto estimate = [&](int x, int y) {
            int dx = std::abs(x - gx), dy = std::abs(y - gy);
            return diagonal ? std::min(dx, dy) * 7 + std::abs(dx - dy) * 5 : dx + dy;
        };
        std::fill(m_g.begin(), m_g.end(), -1);
        typedef std::pair<int, int> Entry;  // f, cell
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        m_g[size_t(sy) * w + sx] = 0;
        open.push(Entry(estimate(sx, sy), sy * w + sx));
        const int goal = gy * w + gx;
        while (!open.empty()) {
            Entry e = open.top();
            open.pop();
            int cell = e.second, x = cell % w, y = cell / w;
            int g = m_g[size_t(cell)];
            if (e.first != g + estimate(x, y)) continue;  // a stale entry
            if (cell == goal) return g;
            for (int k = diagonal ? 0 : 4; k < 8; ++k) {
                static const int dirs[8][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                int dx = dirs[k][0], dy = dirs[k][1], nx = x + dx, ny = y + dy;
                if (!m_map.passable(nx, ny)) continue;
                bool diag = dx != 0 && dy != 0;
                if (diag && (!m_map.passable(x + dx, y) || !m_map.passable(x, y + dy))) continue;
                int ng = g + (diag ? 7 : straight);
                int& old = m_g[size_t(ny) * w + nx];
                if (old >= 0 && old <= ng) continue;
                old = ng;
                open.push(Entry(ng + estimate(nx, ny), ny * w + nx));
            }
        }
        return -1;
    }

private:
    const GridMap& m_map;
    std::vector<int> m_g;
};

// Walks a path of cells (column, row from the top) from the start cell
// straight to each point in turn, cell by cell, as a walker would: each
// segment must be horizontal, vertical or at 45 degrees, every cell it
// enters passable, no diagonal move may cut a blocked corner, and the last
// point must be the goal. The cells entered are appended to *cells. ""
// when the walk is sound, otherwise why not.
inline std::string walkSegments(const GridMap& m, int sx, int sy, int gx, int gy,
                                const std::vector<std::pair<int, int>>& points, bool diagonal,
                                std::vector<std::pair<int, int>>* cells) {
    int x = sx, y = sy;
    for (size_t i = 0; i < points.size(); ++i) {
        int tx = points[i].first, ty = points[i].second;
        int dx = tx - x, dy = ty - y;
        if (dx == 0 && dy == 0) return "segment " + std::to_string(i) + " is empty";
        if (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy))
            return "segment " + std::to_string(i) + " is not straight";
        if (!diagonal && dx != 0 && dy != 0) return "segment " + std::to_string(i) + " is diagonal";
        int ux = (dx > 0) - (dx < 0), uy = (dy > 0) - (dy < 0);
        while (x != tx || y != ty) {
            int nx = x + ux, ny = y + uy;
            if (!m.passable(nx, ny))
                return "segment " + std::to_string(i) + " enters blocked cell " + std::to_string(nx) + "," +
                       std::to_string(ny);
            if (ux != 0 && uy != 0 && (!m.passable(x + ux, y) || !m.passable(x, y + uy)))
                return "segment " + std::to_string(i) + " cuts the corner at " + std::to_string(x) + "," +
                       std::to_string(y);
            x = nx;
            y = ny;
            if (cells) cells->push_back({x, y});
        }
    }
    if (x != gx || y != gy) return "the walk does not end at the goal";
    return std::string();
}

}  // namespace vorn_test
