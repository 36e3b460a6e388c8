#pragma once
// The public benchmark grid maps (text maps and scenario files) kept beside
// the repository in ../shared/data/gridmaps (or where VORN_GRIDMAPS points).
// Shared by the A* tests and the path-finding benchmark.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorn_test {

// The folder, or "" when it is not there.
inline std::string gridMapsDir(const std::string& repositoryRoot) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("VORN_GRIDMAPS")) candidates.push_back(env);
    candidates.push_back(repositoryRoot + "/../shared/data/gridmaps");
    for (const std::string& c : candidates) {
        struct stat st;
        if (::stat((c + "/maps").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return c;
    }
    return std::string();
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

}  // namespace vorn_test
