// The path-finder service through the real host: scripts ask, the worker
// searches, frames deliver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/SingletonManager.h"
#include "core/pathfind/CAStar.h"
#include "core/pathfind/PathFinder.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

namespace {

const int kWaitMs = 60000;  // generous: sanitizer builds on a loaded machine

// A map image from text rows ('#' barrier, anything else walkable; the
// first row is the top of the image), stored with the given pixel size.
std::string mapPng(const std::vector<std::string>& rows, int bytesPerPixel = 3) {
    int h = static_cast<int>(rows.size());
    int w = static_cast<int>(rows[0].size());
    std::vector<unsigned char> px;
    for (const std::string& row : rows)
        for (char c : row)
            for (int k = 0; k < bytesPerPixel; ++k) px.push_back(c == '#' && k < 3 ? 0 : 255);  // alpha stays opaque
    return vorn_test::encodePng8(w, h, bytesPerPixel, px.data());
}

std::vector<std::string> openRows(int w, int h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '.')); }

// Recorders the test chunks share. Each answer is recorded with its frame.
const char* kMain =
    "got = {}\n"
    "function pathText(r)\n"
    "  local t = {}\n"
    "  for i = 0, r:getStepCount() - 1 do local p = r:getStep(i); t[#t + 1] = p.x .. ',' .. p.y end\n"
    "  return table.concat(t, ' ')\n"
    "end\n"
    "function recorder(tag)\n"
    "  return function(...)\n"
    "    local ok, r = ...\n"
    "    local e = {tag = tag, nargs = select('#', ...), ok = ok,\n"
    "               frame = CCDirector:sharedDirector():getTotalFrames()}\n"
    "    if r then e.type = tolua.type(r); e.suc = r:isSuc(); e.path = pathText(r) end\n"
    "    got[#got + 1] = e\n"
    "  end\n"
    "end\n"
    "function ask(tag, map, diagonal, fx, fy, tx, ty, pack)\n"
    "  return PathFinder:getInstance():inquirePath(map, diagonal, ccp(fx, fy), ccp(tx, ty), pack or false,\n"
    "                                             recorder(tag))\n"
    "end\n"
    "function answers()\n"
    "  local t = {}\n"
    "  for _, e in ipairs(got) do\n"
    "    t[#t + 1] = e.tag .. ':' .. tostring(e.ok) .. '/' .. e.nargs .. (e.path and (':' .. e.path) or '')\n"
    "  end\n"
    "  return table.concat(t, '|')\n"
    "end\n";

// Cost of a y-up path from a start cell with the search's costs.
int pathCost(int sx, int sy, const std::string& path, bool diagonal) {
    int cost = 0, px = sx, py = sy;
    const char* p = path.c_str();
    int x, y, n;
    while (std::sscanf(p, "%d,%d%n", &x, &y, &n) == 2) {
        bool diag = x != px && y != py;
        cost += diag ? 7 : (diagonal ? 5 : 1);
        px = x;
        py = y;
        p += n;
        while (*p == ' ') ++p;
    }
    return cost;
}

class PathFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogCapture::start();
        std::vector<std::string> corridor = {
            "#####",
            "#...#",
            "#.#.#",
            "#.#.#",
            "#.#..",
        };
        host.reset(new ScriptHost({{"scripts/main.lua", kMain},
                                   {"maps/open.png", mapPng(openRows(10, 10))},
                                   {"maps/open_grey.png", mapPng(openRows(10, 10), 1)},
                                   {"maps/corridor.png", mapPng(corridor)},
                                   {"maps/bend.png", mapPng({".....", "...##", "...##"}, 4)},
                                   {"maps/step.png", mapPng({"...", "#..", "#..", "..."})},
                                   {"maps/broken.png", "not an image"}}));
    }
    void TearDown() override {
        host.reset();
        engine::LogCapture::stop();
    }
    PathFinder* finder() { return PathFinder::getInstance(); }
    int ask(const std::string& args) { return std::atoi(host->eval("ask(" + args + ")").c_str()); }
    // Waits for the worker to have answered `count` requests, so that the
    // next frames deliver them.
    void waitForResults(size_t count) { ASSERT_TRUE(finder()->waitForResults(count, kWaitMs)); }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(PathFinderTest, TwoRequestsAreAnsweredInRequestOrderInTwoFrames) {
    int first = ask("'a', 'maps/open.png', true, 0, 0, 3, 5");
    int second = ask("'b', 'maps/open.png', false, 0, 0, 3, 5");
    EXPECT_GE(first, 1);
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(1u, finder()->getMapCount());  // one searcher for both
    EXPECT_EQ(2, finder()->getPendingCount());
    EXPECT_TRUE(finder()->isDeliveryScheduled());
    waitForResults(2);

    EXPECT_EQ("0", host->eval("#got"));
    host->step();
    ASSERT_EQ("1", host->eval("#got"));
    EXPECT_EQ("a", host->eval("got[1].tag"));
    host->step();
    ASSERT_EQ("2", host->eval("#got"));
    EXPECT_EQ("b", host->eval("got[2].tag"));
    EXPECT_EQ("1", host->eval("got[2].frame - got[1].frame"));

    // (true, FindResult): eight directions 5 steps costing 31, four
    // directions 8 steps; both end at the goal.
    for (int i : {1, 2}) {
        std::string e = "got[" + std::to_string(i) + "]";
        EXPECT_EQ("true", host->eval(e + ".ok"));
        EXPECT_EQ("2", host->eval(e + ".nargs"));
        EXPECT_EQ("FindResult", host->eval(e + ".type"));
        EXPECT_EQ("true", host->eval(e + ".suc"));
    }
    std::string diag = host->eval("got[1].path"), straight = host->eval("got[2].path");
    EXPECT_EQ("5", host->eval("select(2, got[1].path:gsub(',', ''))")) << diag;
    EXPECT_EQ("8", host->eval("select(2, got[2].path:gsub(',', ''))")) << straight;
    EXPECT_EQ("3,5", diag.substr(diag.size() - 3));
    EXPECT_EQ("3,5", straight.substr(straight.size() - 3));
    EXPECT_EQ(31, pathCost(0, 0, diag, true)) << diag;
    EXPECT_EQ(8, pathCost(0, 0, straight, false)) << straight;

    EXPECT_EQ(0, finder()->getPendingCount());
    EXPECT_FALSE(finder()->isDeliveryScheduled());
    host->step(3);
    EXPECT_EQ("2", host->eval("#got"));
    EXPECT_EQ(1u, finder()->getMapCount());  // maps stay until removed
}

TEST_F(PathFinderTest, RequestsThatCannotSucceedAreAnsweredFalse) {
    struct Case {
        const char* args;
    } cases[] = {
        {"'same', 'maps/open.png', true, 2, 2, 2, 2"},       // start = end
        {"'same4', 'maps/open.png', false, 7, 1, 7, 1"},
        {"'outside', 'maps/open.png', true, 10, 0, 3, 5"},   // start off the grid
        {"'below', 'maps/open.png', true, 0, -1, 3, 5"},
        {"'endout', 'maps/open.png', true, 0, 0, 3, 10"},
        {"'nan', 'maps/open.png', true, 0/0, 0, 3, 5"},
        {"'huge', 'maps/open.png', true, 1e30, 0, 3, 5"},
        {"'inf', 'maps/open.png', true, 0, 0, 1/0, 5"},
        {"'wall', 'maps/corridor.png', false, 1, 0, 2, 1"},  // end in a barrier
        {"'broken', 'maps/broken.png', true, 0, 0, 1, 1"},   // unreadable map: 0 x 0
        {"'missing', 'maps/none.png', true, 0, 0, 1, 1"},
    };
    for (const Case& c : cases) EXPECT_GE(ask(c.args), 1) << c.args;
    waitForResults(sizeof cases / sizeof cases[0]);
    host->step(static_cast<int>(sizeof cases / sizeof cases[0]));
    EXPECT_EQ("same:false/1|same4:false/1|outside:false/1|below:false/1|endout:false/1|nan:false/1|huge:false/1|"
              "inf:false/1|wall:false/1|broken:false/1|missing:false/1",
              host->eval("answers()"));

    // A fractional start is truncated as a cell, inside the grid: found.
    ask("'fraction', 'maps/open.png', true, 0.75, 0.5, 3, 5");
    waitForResults(1);
    host->step();
    EXPECT_EQ("true", host->eval("got[#got].ok"));

    // A missing map name queues nothing: nil is refused by the binding, an
    // empty name by the service.
    EXPECT_NE(std::string::npos,
              host->run("PathFinder:getInstance():inquirePath(nil, true, ccp(0, 0), ccp(1, 1), false, "
                        "function() end)")
                  .find("argument #2 is 'nil'; 'string' expected"));
    EXPECT_EQ(-1, ask("'empty', '', true, 0, 0, 1, 1"));
    EXPECT_EQ(0, finder()->getPendingCount());
    EXPECT_FALSE(finder()->isDeliveryScheduled());
}

TEST_F(PathFinderTest, CancelledRequestsAreSilencedAndLaterOnesGetThrough) {
    int a = ask("'a', 'maps/open.png', true, 0, 0, 3, 5");
    int b = ask("'b', 'maps/open.png', true, 0, 0, 9, 9");
    int c = ask("'c', 'maps/open.png', true, 1, 1, 4, 4");
    host->run("PathFinder:getInstance():cancelInquire(" + std::to_string(b) + ")");
    // Numbers below 1 are ignored.
    host->run("PathFinder:getInstance():cancelInquire(0); PathFinder:getInstance():cancelInquire(-3)");
    EXPECT_EQ(1u, finder()->getCancelledCount());
    // A number not given out yet silences the request that gets it.
    finder()->cancelInquire(c + 1);
    EXPECT_EQ(2u, finder()->getCancelledCount());
    int d = ask("'d', 'maps/open.png', true, 0, 0, 2, 2");
    EXPECT_EQ(c + 1, d);
    int e = ask("'e', 'maps/open.png', true, 0, 0, 2, 3");

    waitForResults(5);
    host->step(5);
    EXPECT_EQ("a|c|e", host->eval("(answers():gsub(':[^|]*', ''))"));
    // Every cancelled number went with its delivery.
    EXPECT_EQ(0u, finder()->getCancelledCount());
    EXPECT_EQ(0, finder()->getPendingCount());

    // Cancelling what was delivered already keeps nothing and changes nothing.
    finder()->cancelInquire(a);
    finder()->cancelInquire(e);
    EXPECT_EQ(0u, finder()->getCancelledCount());
    ask("'f', 'maps/open.png', true, 0, 0, 1, 1");
    waitForResults(1);
    host->step();
    EXPECT_EQ("a|c|e|f", host->eval("(answers():gsub(':[^|]*', ''))"));
}

TEST_F(PathFinderTest, RemoveMapWaitsForTheLastPendingAnswer) {
    CAStar* searcher = nullptr;
    ask("'a', 'maps/open.png', true, 0, 0, 3, 5");
    ask("'b', 'maps/open.png', false, 0, 0, 3, 5");
    searcher = finder()->getSearcher("maps/open.png");
    ASSERT_NE(nullptr, searcher);
    char line[64];
    std::snprintf(line, sizeof line, "---------------delete astar:%p", static_cast<void*>(searcher));

    host->run("PathFinder:getInstance():removeMap('maps/open.png')");
    EXPECT_EQ(1u, finder()->getMapCount());
    waitForResults(2);
    host->step();
    EXPECT_EQ(1u, finder()->getMapCount());
    EXPECT_FALSE(engine::LogCapture::contains("delete astar"));
    // The frame that delivers the last pending answer removes the map.
    host->step();
    EXPECT_EQ("a|b", host->eval("(answers():gsub(':[^|]*', ''))"));
    EXPECT_EQ(0u, finder()->getMapCount());
    EXPECT_TRUE(engine::LogCapture::contains(line)) << line;

    // With nothing pending removal is immediate; unknown maps are ignored.
    ask("'c', 'maps/open.png', true, 0, 0, 1, 1");
    ask("'d', 'maps/corridor.png', false, 1, 0, 3, 3");
    waitForResults(2);
    host->step(2);
    EXPECT_EQ(2u, finder()->getMapCount());
    EXPECT_EQ("", host->run("PathFinder:getInstance():removeMap('maps/none.png')"));
    EXPECT_NE("", host->run("PathFinder:getInstance():removeMap(nil)"));
    EXPECT_EQ(2u, finder()->getMapCount());
    host->run("PathFinder:getInstance():removeMap('maps/corridor.png')");
    EXPECT_EQ(1u, finder()->getMapCount());
    EXPECT_EQ(nullptr, finder()->getSearcher("maps/corridor.png"));
    host->run("PathFinder:getInstance():removeAllMap()");
    EXPECT_EQ(0u, finder()->getMapCount());

    // removeAllMap while pending, and a map asked for again afterwards is
    // decoded anew.
    ask("'e', 'maps/open.png', true, 0, 0, 1, 1");
    finder()->removeAllMap();
    EXPECT_EQ(1u, finder()->getMapCount());
    waitForResults(1);
    host->step();
    EXPECT_EQ(0u, finder()->getMapCount());
    ask("'f', 'maps/open.png', true, 0, 0, 1, 2");
    waitForResults(1);
    host->step();
    EXPECT_EQ("a|b|c|d|e|f", host->eval("(answers():gsub(':[^|]*', ''))"));
    EXPECT_EQ("true", host->eval("got[6].ok"));
}

TEST_F(PathFinderTest, PackedPathsKeepTheirTurns) {
    // Straight: only the last point. Around the corridor's wall in four
    // directions: up, right, down, so both corners and the end stay (with
    // vertical steps valued like horizontal ones they were all lost, and
    // the walker went through the wall). The bend forces two diagonal steps
    // and then two horizontal ones: the turning point and the end.
    struct Case {
        const char* args;
        const char* path;
    } cases[] = {
        {"'straight', 'maps/open.png', false, 0, 0, 5, 0, true", "5,0"},
        {"'up', 'maps/open.png', false, 2, 1, 2, 7, true", "2,7"},
        {"'corridor', 'maps/corridor.png', false, 1, 0, 3, 0, true", "1,3 3,3 3,0"},
        // No corner cutting: the last step into (4,0) cannot be diagonal.
        {"'corridor8', 'maps/corridor.png', true, 1, 0, 4, 0, true", "1,3 3,3 3,0 4,0"},
        {"'turn', 'maps/bend.png', true, 0, 0, 4, 2, true", "2,2 4,2"},
        // A turn right at the start: the first step goes right, then the
        // path goes up beside the wall. The start is the origin of the first
        // segment, so (1,0) stays; without it the walker went from (0,0)
        // straight up to (1,3), through the wall at (0,1) and (0,2).
        {"'step', 'maps/step.png', true, 0, 0, 1, 3, true", "1,0 1,3"},
        {"'step4', 'maps/step.png', false, 0, 0, 1, 3, true", "1,0 1,3"},
        {"'step unpacked', 'maps/step.png', true, 0, 0, 1, 3, false", "1,0 1,1 1,2 1,3"},
        {"'turn unpacked', 'maps/bend.png', true, 0, 0, 4, 2, false", "1,1 2,2 3,2 4,2"},
        {"'unpacked', 'maps/corridor.png', false, 1, 0, 3, 0, false", "1,1 1,2 1,3 2,3 3,3 3,2 3,1 3,0"},
    };
    for (const Case& c : cases) ask(c.args);
    waitForResults(sizeof cases / sizeof cases[0]);
    host->step(static_cast<int>(sizeof cases / sizeof cases[0]));
    int i = 1;
    for (const Case& c : cases) {
        std::string e = "got[" + std::to_string(i++) + "]";
        EXPECT_EQ("true", host->eval(e + ".ok")) << c.args;
        EXPECT_EQ(c.path, host->eval(e + ".path")) << c.args;
    }
}

TEST_F(PathFinderTest, TheResultLivesUntilTheHandlerReturnsUnlessRetained) {
    ASSERT_EQ("", host->run(
                      "kept, held = nil, nil\n"
                      "PathFinder:getInstance():inquirePath('maps/open_grey.png', true, ccp(0, 0), ccp(2, 2), false,\n"
                      "  function(ok, r) kept = r; steps = r:getStepCount(); far = r:getStep(steps); neg = r:getStep(-1) end)\n"
                      "PathFinder:getInstance():inquirePath('maps/open_grey.png', true, ccp(0, 0), ccp(3, 1), false,\n"
                      "  function(ok, r) r:retain(); held = r end)\n"));
    waitForResults(2);
    host->step(2);
    EXPECT_EQ("2", host->eval("steps"));
    EXPECT_EQ("0,0", host->eval("far.x .. ',' .. far.y"));
    EXPECT_EQ("0,0", host->eval("neg.x .. ',' .. neg.y"));
    EXPECT_EQ("true", host->eval("tolua.isnull(kept)"));
    EXPECT_NE(std::string::npos, host->run("kept:getStepCount()").find("invalid 'self'"));
    host->step();
    EXPECT_EQ("false", host->eval("tolua.isnull(held)"));
    EXPECT_EQ("3,1", host->eval("held:getStep(held:getStepCount() - 1).x .. ',' .. "
                                "held:getStep(held:getStepCount() - 1).y"));
    host->run("held:release()");
    host->step();
    EXPECT_EQ("true", host->eval("tolua.isnull(held)"));
}

TEST_F(PathFinderTest, AnAnswerHandlerMayAskAgainAndRemoveMaps) {
    ASSERT_EQ("", host->run(
                      "PathFinder:getInstance():inquirePath('maps/open.png', true, ccp(0, 0), ccp(2, 2), false,\n"
                      "  function(ok, r)\n"
                      "    PathFinder:getInstance():removeAllMap()\n"
                      "    ask('again', 'maps/open.png', true, 0, 0, 1, 1)\n"
                      "  end)\n"));
    waitForResults(1);
    host->step();
    // The new request keeps the map alive until it is answered.
    EXPECT_EQ(1, finder()->getPendingCount());
    EXPECT_EQ(1u, finder()->getMapCount());
    waitForResults(1);
    host->step();
    EXPECT_EQ("again:true/2:1,1", host->eval("answers()"));
    EXPECT_EQ(0u, finder()->getMapCount());
    EXPECT_FALSE(finder()->isDeliveryScheduled());
}

// Exit while the worker searches a large map: the search stops at its next
// pass, the worker is joined before anything it uses is freed, nothing is
// called back, and later requests are refused.
TEST_F(PathFinderTest, ExitStopsARunningSearchAndJoinsTheWorker) {
    struct Case {
        const char* name;
        bool unload;  // library unload (registry teardown) instead of will-exit
        bool hold;    // the test keeps the searcher to read it afterwards
    } cases[] = {{"will-exit", false, true}, {"unload", true, true},
                 // Nobody else holds the searcher: freeing it under the
                 // running search would be a use after free.
                 {"will-exit, service's searcher only", false, false},
                 {"unload, service's searcher only", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int side = 2048;
        host.reset();
        std::vector<unsigned char> px(size_t(side) * side, 255);
        host.reset(new ScriptHost({{"scripts/main.lua", kMain},
                                   {"maps/big.png", vorn_test::encodePng8(side, side, 1, px.data())},
                                   {"maps/open.png", mapPng(openRows(10, 10))}}));
        // Corner to corner in four directions: every cell of the map is
        // expanded, far longer than the test needs.
        ask("'big', 'maps/big.png', false, 0, 0, 2047, 2047");
        ask("'queued', 'maps/open.png', true, 0, 0, 3, 3");
        CAStar* searcher = finder()->getSearcher("maps/big.png");
        ASSERT_NE(nullptr, searcher);
        if (c.hold) searcher->retain();  // to read its state after the service let it go
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (finder()->getSearchesStarted() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(1u, finder()->getSearchesStarted());

        if (c.unload) {
            engine::CCObject* service = finder();
            engine::CCScheduler* scheduler = engine::CCDirector::sharedDirector()->getScheduler();
            ASSERT_TRUE(scheduler->isScheduled(VORN_SCHEDULE(PathFinder::deliverResult), service));
            Base::SingletonManager::sharedInstance()->destroySingleton();
            EXPECT_FALSE(PathFinder::hasInstance());
            // Only the address is compared: the entry went with the service.
            EXPECT_FALSE(scheduler->isScheduled(VORN_SCHEDULE(PathFinder::deliverResult), service));
        } else {
            PathFinder* service = finder();
            host->purge();
            ASSERT_TRUE(PathFinder::hasInstance());
            EXPECT_TRUE(service->hasExited());
            EXPECT_FALSE(service->isWorkerRunning());
            EXPECT_FALSE(service->isDeliveryScheduled());
            EXPECT_EQ(0, service->getPendingCount());
            EXPECT_EQ(0u, service->getMapCount());
            EXPECT_EQ(-1, service->inquirePath("maps/open.png", true, engine::CCPoint(0, 0),
                                               engine::CCPoint(1, 1), false, 0));
        }
        if (c.hold) {
            EXPECT_TRUE(searcher->WasAborted());
            EXPECT_EQ(1u, searcher->retainCount());  // the service's reference is gone
            searcher->release();
        }
        EXPECT_EQ("0", host->eval("#got"));
    }
}
