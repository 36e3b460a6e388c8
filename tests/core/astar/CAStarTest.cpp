#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/pathfind/CAStar.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCImage.h"
#include "tests/core/astar/GridMaps.h"
#include "tests/core/astar/ReferenceAStar.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/TestSupport.h"

using engine::CCPoint;
using engine::LogCapture;

namespace {

// Rows from the top; '#' is a barrier (0), anything else walkable (255).
std::vector<uint8_t> cellsOf(const std::vector<std::string>& rows) {
    std::vector<uint8_t> cells;
    for (const std::string& r : rows)
        for (char c : r) cells.push_back(c == '#' ? 0 : 255);
    return cells;
}

void loadRows(CAStar& a, const std::vector<std::string>& rows) {
    std::vector<uint8_t> cells = cellsOf(rows);
    ASSERT_TRUE(a.SetBarrierGrid(int(rows[0].size()), int(rows.size()), cells.data()));
}

// A request as the service makes it: y-up coordinates.
bool search(CAStar& a, bool diagonal, int fx, int fy, int tx, int ty, std::vector<CCPoint>* path = nullptr) {
    a.SetDiagonal(diagonal);
    a.SetStartAndEnd(a.MirrorNode(fx, fy), a.MirrorNode(tx, ty));
    bool found = a.FindPath();
    if (path) {
        path->clear();
        if (found) a.GetFinalShortestPath(*path);
    }
    return found;
}

int pathCost(const CCPoint& from, const std::vector<CCPoint>& path) {
    int cost = 0;
    CCPoint p = from;
    for (const CCPoint& q : path) {
        cost += (q.x != p.x && q.y != p.y) ? 7 : 5;
        p = q;
    }
    return cost;
}

class CAStarTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::setEcho(true);
        LogCapture::stop();
        CAStar::m_moveCostHorizontal = 5;
    }
};

TEST_F(CAStarTest, DirectionsAndCosts) {
    const DIRECTION expected[8] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i].dx, g_direct[i].dx) << i;
        EXPECT_EQ(expected[i].dy, g_direct[i].dy) << i;
    }
    EXPECT_EQ(7, CAStar::m_moveCostDiagonal);
    CAStar a;
    a.SetDiagonal(false);
    EXPECT_EQ(1, CAStar::m_moveCostHorizontal);
    a.SetDiagonal(true);
    EXPECT_EQ(5, CAStar::m_moveCostHorizontal);
    _NODE p, q;
    q.x = 3;
    q.y = 8;
    EXPECT_EQ(3 * 7 + 5 * 5, a.GetDistance(p, q));
    a.SetDiagonal(false);
    EXPECT_EQ(11, a.GetDistance(p, q));
}

TEST_F(CAStarTest, OpenTenByTenGrid) {
    CAStar a;
    loadRows(a, std::vector<std::string>(10, ".........."));
    EXPECT_EQ(9, a.MirrorNode(0, 0).y);
    std::vector<CCPoint> path;
    ASSERT_TRUE(search(a, true, 0, 0, 3, 5, &path));
    ASSERT_EQ(5u, path.size());
    EXPECT_EQ(CCPoint(3, 5), path.back());
    EXPECT_EQ(31, pathCost(CCPoint(0, 0), path));
    ASSERT_TRUE(search(a, false, 0, 0, 3, 5, &path));
    ASSERT_EQ(8u, path.size());
    EXPECT_EQ(CCPoint(3, 5), path.back());
    for (size_t i = 0; i < path.size(); ++i) {
        CCPoint prev = i ? path[i - 1] : CCPoint(0, 0);
        EXPECT_EQ(1.0f, std::abs(path[i].x - prev.x) + std::abs(path[i].y - prev.y)) << i;
    }
}

// Four directions on an open 3 x 3 grid from the top-left to the
// bottom-right corner: every pass and every first parent worked out by hand.
TEST_F(CAStarTest, EqualCellsCloseInOpeningOrderAndKeepTheirFirstParent) {
    CAStar a;
    loadRows(a, {"...", "...", "..."});
    std::vector<int> trace;
    a.SetCloseTrace(&trace);
    a.SetDiagonal(false);
    _NODE s, e;
    e.x = 2;
    e.y = 2;
    a.SetStartAndEnd(s, e);
    ASSERT_TRUE(a.FindPath());
    // Passes: {start}, {(1,0),(0,1)}, {(2,0),(1,1),(0,2)}, {(2,1),(1,2)} and
    // the end closed on reach. (1,1) is opened from (1,0) first.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2, 4, 6, 5, 7, 8}), trace);
    EXPECT_EQ(4u, a.GetPassCount());
    EXPECT_EQ(9u, a.GetCloseCount());
    EXPECT_TRUE(a.InClose(2, 2));
    EXPECT_TRUE(a.InOpen(2, 2));
    std::vector<CCPoint> path;
    a.GetFinalShortestPath(path);
    EXPECT_EQ((std::vector<CCPoint>{{1, 2}, {2, 2}, {2, 1}, {2, 0}}), path);
}

TEST_F(CAStarTest, RequestsThatCannotSucceed) {
    CAStar a;
    loadRows(a, {"....#", ".....", "....."});
    for (bool diagonal : {true, false}) {
        SCOPED_TRACE(diagonal);
        EXPECT_FALSE(search(a, diagonal, 1, 1, 1, 1));  // start = end
        EXPECT_FALSE(search(a, diagonal, 4, 2, 4, 2));  // start = end in a barrier
        EXPECT_FALSE(search(a, diagonal, 0, 0, 4, 2));  // end in a barrier
        EXPECT_FALSE(search(a, diagonal, 0, 0, 5, 0));  // end outside
        EXPECT_FALSE(search(a, diagonal, -1, 0, 1, 1)); // start outside
        EXPECT_FALSE(search(a, diagonal, 0, 3, 1, 1));
        EXPECT_EQ(0u, a.GetCloseCount());
        std::vector<CCPoint> path;
        a.GetFinalShortestPath(path);
        EXPECT_TRUE(path.empty());
    }
}

TEST_F(CAStarTest, AStartInsideABarrierIsExpanded) {
    CAStar a;
    loadRows(a, {"...", ".#.", "..."});
    std::vector<CCPoint> path;
    for (bool diagonal : {true, false}) {
        ASSERT_TRUE(search(a, diagonal, 1, 1, 1, 0, &path)) << diagonal;  // from the centre barrier
        EXPECT_EQ((std::vector<CCPoint>{{1, 0}}), path);
    }
}

TEST_F(CAStarTest, NoCornerCutting) {
    CAStar a;
    loadRows(a, {".#", "#."});
    EXPECT_FALSE(search(a, true, 0, 1, 1, 0));  // touching only at the corner
    EXPECT_FALSE(search(a, true, 1, 1, 0, 0));
    loadRows(a, {".#", ".."});
    std::vector<CCPoint> path;
    ASSERT_TRUE(search(a, true, 0, 1, 1, 0, &path));
    EXPECT_EQ((std::vector<CCPoint>{{0, 0}, {1, 0}}), path);  // around, not across
    loadRows(a, {"..", ".."});
    ASSERT_TRUE(search(a, true, 0, 1, 1, 0, &path));
    EXPECT_EQ((std::vector<CCPoint>{{1, 0}}), path);
}

TEST_F(CAStarTest, ThresholdIsOneHundredTwentyEight) {
    struct Case {
        uint8_t value;
        bool walkable;
    } cases[] = {{0, false}, {1, false}, {127, false}, {128, true}, {129, true}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        uint8_t cells[3] = {255, c.value, 255};
        CAStar a;
        ASSERT_TRUE(a.SetBarrierGrid(3, 1, cells));
        EXPECT_EQ(!c.walkable, a.InBarrier(1, 0));
        EXPECT_EQ(c.walkable, search(a, false, 0, 0, 2, 0));
    }
}

// The same map in every pixel layout gives the same grid: the first colour
// channel decides, whatever the pixel size.
TEST_F(CAStarTest, MapImagesInEveryLayoutGiveTheSameGrid) {
    const int w = 12, h = 9;
    vorn_test::SplitMix rng(7);
    std::vector<uint8_t> first(size_t(w) * h);
    for (uint8_t& v : first) v = uint8_t(rng.below(256));
    first[0] = 200;
    first[size_t(w) * h - 1] = 200;
    vorn_test::TempDir dir;
    std::vector<std::string> files;
    for (int bpp = 1; bpp <= 4; ++bpp) {
        std::vector<uint8_t> px(size_t(w) * h * bpp);
        for (size_t i = 0; i < first.size(); ++i)
            for (int k = 0; k < bpp; ++k)  // other channels, alpha included, vary freely
                px[i * bpp + k] = k == 0 ? first[i] : uint8_t(rng.below(256));
        files.push_back(dir.write("map" + std::to_string(bpp) + ".png", vorn_test::encodePng8(w, h, bpp, px.data())));
    }
    {  // a palette image of the same map
        vorn_test::PngLayout s;
        s.width = w;
        s.height = h;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        for (int i = 0; i < 256; ++i) s.palette.push_back(png_color{png_byte(i), png_byte(255 - i), 7});
        s.rows.assign(first.begin(), first.end());
        files.push_back(dir.write("palette.png", vorn_test::encodePng(s)));
    }
    {  // a grey JPEG of black and white cells (far from the threshold)
        std::vector<uint8_t> bw(first.size());
        for (size_t i = 0; i < first.size(); ++i) bw[i] = first[i] >= 128 ? 255 : 0;
        for (size_t i = 0; i < first.size(); ++i) first[i] = bw[i];
        files.push_back(dir.write("map.jpg", vorn_test::encodeJpeg(w, h, 1, bw.data(), 100)));
    }
    // The JPEG case changed `first` to pure black and white; the threshold
    // gives the same cells for the PNG maps either way.
    std::vector<std::vector<CCPoint>> paths;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        CAStar a(f);
        EXPECT_EQ(f, a.getMapPath());
        ASSERT_EQ(w, a.getWidth());
        ASSERT_EQ(h, a.getHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(first[size_t(y) * w + x] < 128, a.InBarrier(x, y)) << x << "," << y;
        std::vector<CCPoint> path;
        search(a, true, 0, h - 1, w - 1, 0, &path);
        paths.push_back(path);
    }
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_EQ(paths[0], paths[i]) << files[i];
}

TEST_F(CAStarTest, UnusableMapsGiveAnEmptyGrid) {
    vorn_test::TempDir dir;
    std::string text = dir.write("notes.png", "not an image");
    std::vector<uint8_t> px(16 * 3, 255);
    std::string png = vorn_test::encodePng8(4, 4, 3, px.data());
    std::string cut = dir.write("cut.png", png.substr(0, png.size() / 2));
    for (const std::string& path : {dir.path() + "/missing.png", text, cut}) {
        SCOPED_TRACE(path);
        LogCapture::clear();
        CAStar a(path);
        EXPECT_EQ(0, a.getWidth());
        EXPECT_EQ(0, a.getHeight());
        EXPECT_TRUE(LogCapture::contains("CAStar: cannot load map image " + path));
        for (int k = 0; k < 3; ++k) {  // any start, even (0,0), stays outside the empty grid
            EXPECT_FALSE(search(a, k != 1, k - 1, k, 0, 0));
            std::vector<CCPoint> path;
            a.GetFinalShortestPath(path);
            EXPECT_TRUE(path.empty());
        }
    }
}

TEST_F(CAStarTest, AbsurdGridSizesAreRefused) {
    uint8_t cell = 255;
    struct Case {
        int w, h;
        const char* log;
    } cases[] = {{1 << 20, 1 << 20, "too large"}, {1 << 30, 4, "too large"}, {0, 5, "empty"}, {-3, 5, "empty"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        LogCapture::clear();
        CAStar a;
        EXPECT_FALSE(a.SetBarrierGrid(c.w, c.h, &cell));
        EXPECT_TRUE(LogCapture::contains(c.log));
        EXPECT_EQ(0, a.getWidth());
        EXPECT_FALSE(search(a, true, 0, 0, 0, 1));
    }
}

TEST_F(CAStarTest, AbortFlagStopsTheSearchBetweenPasses) {
    const int n = 64;
    std::vector<uint8_t> cells(size_t(n) * n, 255);
    for (int x = 0; x < n; ++x) cells[size_t(n / 2) * n + x] = 0;  // a wall: the end is unreachable
    CAStar a;
    ASSERT_TRUE(a.SetBarrierGrid(n, n, cells.data()));
    std::atomic<bool> stop{true};
    a.SetAbortFlag(&stop);
    EXPECT_FALSE(search(a, true, 0, 0, 0, n - 1));
    EXPECT_TRUE(a.WasAborted());
    EXPECT_EQ(0u, a.GetPassCount());
    stop = false;
    EXPECT_FALSE(search(a, true, 0, 0, 0, n - 1));
    EXPECT_FALSE(a.WasAborted());
    EXPECT_EQ(size_t(n - n / 2 - 1) * n, a.GetCloseCount());  // every cell below the wall
    EXPECT_TRUE(search(a, true, 0, 0, n - 1, 1));
    a.SetAbortFlag(nullptr);
}

// Every request takes a new generation stamp instead of clearing the
// grid: what earlier requests left behind never leaks into a later one,
// whatever the order of the requests, and the results stay the same when
// the stamps run out and start again.
TEST_F(CAStarTest, RequestsOnAReusedGridDoNotSeeEarlierOnes) {
    vorn_test::SplitMix rng(77);
    vorn_test::GridMap g = vorn_test::randomGrid(rng, 40, 30, 25);
    CAStar a;
    ASSERT_TRUE(a.SetBarrierGrid(g.width, g.height, g.cells.data()));
    struct Request {
        bool diagonal;
        _NODE s, e;
    };
    std::vector<Request> requests;
    for (int i = 0; i < 60; ++i) {
        Request r;
        r.diagonal = i % 3 != 0;
        r.s.x = rng.below(g.width);
        r.s.y = rng.below(g.height);
        r.e.x = rng.below(g.width);
        r.e.y = rng.below(g.height);
        requests.push_back(r);
    }
    struct Outcome {
        bool found;
        std::vector<int> closeOrder;
        std::vector<CCPoint> path;
        bool operator==(const Outcome& o) const { return found == o.found && closeOrder == o.closeOrder && path == o.path; }
    };
    // Each request alone on a freshly loaded grid.
    std::vector<Outcome> alone;
    for (const Request& r : requests) {
        CAStar fresh;
        EXPECT_TRUE(fresh.SetBarrierGrid(g.width, g.height, g.cells.data()));
        Outcome o;
        fresh.SetCloseTrace(&o.closeOrder);
        fresh.SetDiagonal(r.diagonal);
        fresh.SetStartAndEnd(r.s, r.e);
        o.found = fresh.FindPath();
        fresh.GetFinalShortestPath(o.path);
        alone.push_back(o);
    }
    // All of them, several rounds, on one grid, across the last stamps.
    a.SetGeneration(CAStar::kMaxGeneration - 70);
    bool wrapped = false;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            Outcome o;
            a.SetCloseTrace(&o.closeOrder);
            a.SetDiagonal(r.diagonal);
            uint32_t before = a.GetGeneration();
            a.SetStartAndEnd(r.s, r.e);
            if (a.GetGeneration() < before) wrapped = true;
            o.found = a.FindPath();
            a.GetFinalShortestPath(o.path);
            a.SetCloseTrace(nullptr);
            ASSERT_TRUE(alone[i] == o) << "round " << round << " request " << i;
            // Only this request's cells count as closed: what earlier
            // requests closed is forgotten.
            std::vector<bool> closed(g.cells.size(), false);
            for (int c : o.closeOrder) closed[size_t(c)] = true;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    ASSERT_EQ(bool(closed[size_t(y * g.width + x)]), a.InClose(x, y)) << x << "," << y;
                }
        }
    EXPECT_TRUE(wrapped);
    EXPECT_LT(a.GetGeneration(), 200u);
}

TEST_F(CAStarTest, ClearHelpers) {
    CAStar a;
    loadRows(a, {"...", "...", "..."});
    // Nothing is open or closed before the first request.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_FALSE(a.InOpen(x, y)) << x << "," << y;
            EXPECT_FALSE(a.InClose(x, y)) << x << "," << y;
        }
    search(a, false, 0, 0, 2, 2);
    EXPECT_TRUE(a.InClose(0, 2));
    EXPECT_FALSE(a.InOpen(0, 2));
    // The end, once reached, is closed and still open.
    EXPECT_TRUE(a.InClose(2, 0));
    EXPECT_TRUE(a.InOpen(2, 0));
    a.clearClose();
    EXPECT_FALSE(a.InClose(0, 2));
    EXPECT_FALSE(a.InOpen(0, 2));
    EXPECT_FALSE(a.InClose(2, 0));
    EXPECT_TRUE(a.InOpen(2, 0));
    a.clearOpen();
    EXPECT_FALSE(a.InOpen(2, 0));
    EXPECT_FALSE(a.InClose(2, 0));
    // The other way round: clearing the open flags leaves the closed ones.
    search(a, false, 0, 0, 2, 2);
    a.clearOpen();
    EXPECT_TRUE(a.InClose(0, 2));
    EXPECT_TRUE(a.InClose(2, 0));
    EXPECT_FALSE(a.InOpen(2, 0));
    a.clearClose();
    EXPECT_FALSE(a.InClose(2, 0));
    EXPECT_FALSE(a.InClose(0, 2));
    search(a, false, 0, 0, 2, 2);
    a.ClearAllList();
    EXPECT_FALSE(a.IsFound());
    EXPECT_FALSE(a.InClose(0, 2));
    a.clearBarrier();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_TRUE(a.InBarrier(x, y));
    EXPECT_TRUE(a.InBarrier(-1, 0));
    EXPECT_TRUE(a.InBarrier(3, 0));
}

}  // namespace
