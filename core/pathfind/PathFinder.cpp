#include "core/pathfind/PathFinder.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "core/pathfind/CAStar.h"
#include "core/pathfind/FindResult.h"
#include "core/script/ScriptBridge.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"

namespace {

// Request numbers are process-wide: a number is never given out twice,
// even by a later instance of the service. Main thread only.
int s_nextRequestNumber = 1;

// The grid cell (column, image row) of a y-up map coordinate: (truncate(x),
// truncate((height - 1) - y)). False when a value is not finite or the cell
// lies outside the grid (then the request fails without a search; converting
// such values to int would be undefined).
bool toCell(const engine::CCPoint& p, int width, int height, int& cx, int& cy) {
    double x = std::trunc(static_cast<double>(p.x));
    double y = std::trunc(static_cast<double>(height - 1) - static_cast<double>(p.y));
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    cx = static_cast<int>(x);
    cy = static_cast<int>(y);
    return true;
}

}  // namespace

PathFinder::~PathFinder() { shutdown(); }

int PathFinder::inquirePath(const char* mapFile, bool diagonal, const engine::CCPoint& from,
                            const engine::CCPoint& to, bool pack, int handler) {
    if (m_exited || !mapFile || !*mapFile) {
        removeScriptHandler(handler);
        return -1;
    }
    std::string fullPath = engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(mapFile);
    CAStar*& searcher = m_maps[fullPath];
    if (!searcher) {
        // Decoded here, on the main thread, once per map.
        searcher = new CAStar(fullPath);
        searcher->SetAbortFlag(&m_stop);
    }

    FindTask* task = new FindTask();
    task->diagonal = diagonal;
    task->from = from;
    task->to = to;
    task->handler = handler;
    task->pack = pack;
    task->searcher = searcher;
    searcher->retain();
    task->taskId = s_nextRequestNumber++;
    int id = task->taskId;
    addToCalcQueue(task);
    return id;
}

void PathFinder::addToCalcQueue(FindTask* task) {
    if (m_pendingCount == 0) setDeliveryScheduled(true);
    ++m_pendingCount;
    m_pendingIds.insert(task->taskId);
    if (!startWorker()) {
        // Without a worker nothing can search: the request is answered (false).
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_resultQueue.push_back(task);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requestQueue.push_back(task);
    }
    m_requestCond.notify_one();
}

bool PathFinder::startWorker() {
    if (m_worker.joinable()) return true;
    try {
        m_worker = std::thread(&PathFinder::workerLoop, this);
    } catch (const std::system_error& e) {
        engine::log("PathFinder: cannot start the worker thread: %s", e.what());
        return false;
    }
    return true;
}

void PathFinder::workerLoop() {
    for (;;) {
        FindTask* task = nullptr;
        bool cancelled = false;
        {
            std::unique_lock<std::mutex> lock(m_requestMutex);
            m_requestCond.wait(lock, [this] { return m_stop.load() || !m_requestQueue.empty(); });
            if (m_stop.load()) return;
            task = m_requestQueue.front();
            cancelled = m_cancelledIds.count(task->taskId) != 0;
        }
        {
            // Objects the search autoreleases go with this pass.
            engine::ScopedAutoreleasePool pool;
            // A cancelled request gets no callback, so its search is skipped.
            if (!cancelled) search(task);
        }
        // Stopped during the search: the task stays in the request queue for
        // the exit hook, which deletes it on the main thread.
        if (m_stop.load()) return;
        {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_resultQueue.push_back(task);
        }
        m_resultCond.notify_all();
        // The task belongs to the main thread now; only its slot is popped.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requestQueue.pop_front();
    }
}

void PathFinder::search(FindTask* task) {
    CAStar* searcher = task->searcher;
    searcher->SetDiagonal(task->diagonal);
    int w = searcher->getWidth(), h = searcher->getHeight();
    _NODE start, end;
    if (!toCell(task->from, w, h, start.x, start.y) || !toCell(task->to, w, h, end.x, end.y)) return;
    searcher->SetStartAndEnd(start, end);
    m_searchesStarted.fetch_add(1, std::memory_order_acq_rel);
    if (!searcher->FindPath()) return;
    FindResult* result = FindResult::create();
    if (!result) return;
    result->retain();  // the task's reference outlives this pass's pool
    searcher->GetFinalShortestPath(result->points());
    // The start cell in y-up coordinates, as the path's points are given:
    // the origin of the first segment of a packed path.
    result->setStart(engine::CCPoint(float(start.x), float(h - 1 - start.y)));
    if (task->pack) result->packPath();
    result->setSuc(true);
    task->result = result;
}

void PathFinder::deliverResult(float dt) {
    FindTask* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        if (m_resultQueue.empty()) return;
        task = m_resultQueue.front();
        m_resultQueue.pop_front();
    }
    bool cancelled;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        cancelled = m_cancelledIds.erase(task->taskId) != 0;
    }
    // Delivered from here on: cancelling it now changes nothing.
    m_pendingIds.erase(task->taskId);
    if (!cancelled) sendEvent(task);
    deleteTask(task);
    if (m_exited) return;  // the handler ended the engine; the exit hook cleaned up
    if (--m_pendingCount == 0) {
        setDeliveryScheduled(false);
        // Nothing is pending, so the worker is done with every searcher.
        checkRemoveMap();
    }
}

void PathFinder::sendEvent(FindTask* task) {
    if (task->handler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    if (task->result) {
        stack->pushBoolean(true);
        stack->pushObject(task->result, "FindResult");
        stack->executeFunctionByHandler(task->handler, 2);
    } else {
        stack->pushBoolean(false);
        stack->executeFunctionByHandler(task->handler, 1);
    }
}

void PathFinder::deleteTask(FindTask* task) {
    // The result goes now unless the script retained it; its script object
    // turns null with it.
    engine::safeRelease(task->result);
    engine::safeRelease(task->searcher);
    removeScriptHandler(task->handler);
    delete task;
}

void PathFinder::cancelInquire(int requestNumber) {
    if (requestNumber < 1) return;
    // Numbers given out and no longer pending were delivered already: keeping
    // them would only grow the list.
    if (requestNumber < s_nextRequestNumber && m_pendingIds.count(requestNumber) == 0) return;
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_cancelledIds.insert(requestNumber);
}

void PathFinder::removeMap(const char* mapFile) {
    if (!mapFile || !*mapFile) return;
    std::string fullPath = engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(mapFile);
    if (m_maps.count(fullPath)) m_mapsToRemove.push_back(fullPath);
    checkRemoveMap();
}

void PathFinder::removeAllMap() {
    for (const auto& entry : m_maps) m_mapsToRemove.push_back(entry.first);
    checkRemoveMap();
}

void PathFinder::checkRemoveMap() {
    if (m_pendingCount > 0) return;
    for (const std::string& path : m_mapsToRemove) {
        auto it = m_maps.find(path);
        if (it == m_maps.end()) continue;
        engine::log("---------------delete astar:%p", static_cast<void*>(it->second));
        it->second->release();
        m_maps.erase(it);
    }
    m_mapsToRemove.clear();
}

CAStar* PathFinder::getSearcher(const char* mapFile) const {
    if (!mapFile) return nullptr;
    auto it = m_maps.find(engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(mapFile));
    return it == m_maps.end() ? nullptr : it->second;
}

size_t PathFinder::getCancelledCount() const {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_cancelledIds.size();
}

bool PathFinder::waitForResults(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_resultMutex);
    return m_resultCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return m_resultQueue.size() >= count; });
}

void PathFinder::setDeliveryScheduled(bool scheduled) {
    if (scheduled == m_deliveryScheduled) return;
    engine::CCScheduler* scheduler = engine::CCDirector::sharedDirector()->getScheduler();
    if (scheduled)
        scheduler->scheduleSelector(VORN_SCHEDULE(PathFinder::deliverResult), this, 0, engine::kCCRepeatForever, 0,
                                    false);
    else
        scheduler->unscheduleSelector(VORN_SCHEDULE(PathFinder::deliverResult), this);
    m_deliveryScheduled = scheduled;
}

void PathFinder::onEngineExit() { shutdown(); }

void PathFinder::shutdown() {
    m_exited = true;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_stop.store(true);
    }
    m_requestCond.notify_all();
    // A running search sees m_stop at its next pass; the searchers below are
    // released only after the worker has really left.
    if (m_worker.joinable()) m_worker.join();

    std::deque<FindTask*> tasks;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        tasks.swap(m_requestQueue);
        m_cancelledIds.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        tasks.insert(tasks.end(), m_resultQueue.begin(), m_resultQueue.end());
        m_resultQueue.clear();
    }
    // No callbacks: the handlers are only released.
    for (FindTask* task : tasks) deleteTask(task);
    m_pendingIds.clear();
    m_pendingCount = 0;
    setDeliveryScheduled(false);

    for (auto& entry : m_maps) entry.second->release();
    m_maps.clear();
    m_mapsToRemove.clear();
}
