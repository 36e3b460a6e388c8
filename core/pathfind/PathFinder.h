#pragma once
// The path-finder service: scripts ask for paths on map images without
// blocking the frame.
//
// One searcher (CAStar) per map image, keyed by the image's full path and
// kept until the map is removed. Each request (inquirePath) gets a number
// (from 1, never reused in the process) and goes to the one worker thread;
// its answer reaches the request's script handler on the main thread, one
// answer per frame and in request order, as (true, FindResult) when a path
// was found and as (false) otherwise. A cancelled request gets no callback.
// Maps are removed lazily: removeMap and removeAllMap take effect as soon as
// no request is pending, that is at once or right after the last pending
// answer was delivered.
//
// Coordinates are map cells with y counted upward from the bottom row; a
// start or end that is not finite or whose cell lies outside the map is
// answered (false) without searching, as is a start equal to the end.
//
// Threads. The main thread owns the map table, the pending count, the
// delivery schedule and every task until it is queued. The worker owns the
// task at the front of the request queue while it searches, and the
// searchers while requests are pending; the main thread destroys searchers
// only when nothing is pending. Locks:
//   m_requestMutex: the request queue, the cancelled numbers and the stop
//                   request; the worker sleeps on m_requestCond with it and
//                   never holds it while searching;
//   m_resultMutex:  the result queue (m_resultCond tells waiters of new
//                   results).
// A task enters the result queue once the worker is done with it; from then
// on only the main thread touches it.
//
// Exit (the engine's will-exit, or destruction at library unload at the
// latest): the stop flag is set and the worker woken; a running search sees
// the same flag once per pass and stops; the worker is joined; then the
// searchers are released and both queues emptied, with no callbacks. After
// that, new requests are refused (-1).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Singleton.h"
#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

class CAStar;
class FindResult;

class PathFinder : public engine::CCObject, public Base::Singleton<PathFinder> {
public:
    // Queues a request; returns its number, or -1 when mapFile is missing
    // (null or empty) or the service has exited, in which case nothing is
    // queued and the handler is released. The map image is decoded on the
    // first request for it (a map that cannot be read answers every request
    // with (false)). The service owns handler from now on.
    int inquirePath(const char* mapFile, bool diagonal, const engine::CCPoint& from, const engine::CCPoint& to,
                    bool pack, int handler);
    // Suppresses the callback of a request. Numbers below 1 are ignored, and
    // so are numbers already delivered. A number not given out yet is kept:
    // the request that gets it will be silenced.
    void cancelInquire(int requestNumber);
    // Marks the map (by its full path) for removal; see above.
    void removeMap(const char* mapFile);
    void removeAllMap();

    void init() override {}
    void unInit() override {}
    void onEngineExit() override;

    // The per-frame delivery, scheduled (not paused) only while requests are
    // pending: hands over at most one answer.
    void deliverResult(float dt);

    // --- diagnostics, tests and tools (main thread) ---
    // Requests queued and not yet delivered.
    int getPendingCount() const { return m_pendingCount; }
    size_t getMapCount() const { return m_maps.size(); }
    // The searcher of a map, by the map's file name; null when none.
    CAStar* getSearcher(const char* mapFile) const;
    // Cancelled numbers still waiting for their request.
    size_t getCancelledCount() const;
    bool isWorkerRunning() const { return m_worker.joinable(); }
    bool isDeliveryScheduled() const { return m_deliveryScheduled; }
    bool hasExited() const { return m_exited; }
    // Waits until at least `count` answers wait for delivery or timeoutMs
    // passed; true when they do. Lets callers that step frames themselves
    // know the next frames will deliver.
    bool waitForResults(size_t count, int timeoutMs);
    // Searches the worker has started (any thread).
    unsigned getSearchesStarted() const { return m_searchesStarted.load(std::memory_order_acquire); }

private:
    friend class Base::Singleton<PathFinder>;
    PathFinder() = default;
    ~PathFinder() override;

    struct FindTask {
        bool diagonal = false;
        engine::CCPoint from, to;
        int handler = 0;
        int taskId = 0;
        CAStar* searcher = nullptr;  // retained
        FindResult* result = nullptr;  // retained; only when a path was found
        bool pack = false;
    };

    void addToCalcQueue(FindTask* task);
    bool startWorker();
    void workerLoop();
    void search(FindTask* task);
    void sendEvent(FindTask* task);
    void deleteTask(FindTask* task);
    void checkRemoveMap();
    void setDeliveryScheduled(bool scheduled);
    void shutdown();

    // Main thread.
    std::map<std::string, CAStar*> m_maps;  // full path -> searcher (retained)
    std::vector<std::string> m_mapsToRemove;
    std::set<int> m_pendingIds;  // numbers queued and not yet delivered
    int m_pendingCount = 0;
    bool m_deliveryScheduled = false;
    bool m_exited = false;

    mutable std::mutex m_requestMutex;
    std::condition_variable m_requestCond;
    std::deque<FindTask*> m_requestQueue;  // guarded by m_requestMutex
    std::set<int> m_cancelledIds;          // guarded by m_requestMutex
    // Set under m_requestMutex (so the worker cannot miss the wake-up); read
    // without it by the worker and, once per pass, by the running search.
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_resultMutex;
    std::condition_variable m_resultCond;
    std::deque<FindTask*> m_resultQueue;  // guarded by m_resultMutex

    std::thread m_worker;  // started and joined by the main thread
    std::atomic<unsigned> m_searchesStarted{0};
};
