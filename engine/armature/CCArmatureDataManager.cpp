/*
 * Loads armature files into shared, read-only data and answers lookups by armature name in two
 * steps: name to file and position, then file to its data. The direct add and the asynchronous
 * path both parse with load() and insert with addData(), so they leave the same maps behind. An
 * asynchronous request parks its callback in m_waiting, passes through m_requests, workerLoop()
 * and m_results, and ends in deliverResults(), which pump() calls at the start of a frame. The
 * maps and m_immediate are used without a lock, so they must stay with the main thread.
 */
#include "engine/armature/CCArmatureDataManager.h"

#include <chrono>
#include <fstream>

#include "engine/armature/CCArmatureDataReader.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/director/CCDirector.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {
CCArmatureDataManager* g_instance = nullptr;
// It outlives the instances, so deliverResults() can tell the manager it started in from a new one
// that happens to get the same address.
unsigned int g_generation = 0;  // bumped by every purge
const char* const kHookId = "CCArmatureDataManager";
}  // namespace

CCArmatureDataManager* CCArmatureDataManager::sharedArmatureDataManager() {
    if (!g_instance) {
        g_instance = new CCArmatureDataManager();
        CCDirector::sharedDirector()->addFrameStartHook(kHookId, &CCArmatureDataManager::pump);
    }
    return g_instance;
}

bool CCArmatureDataManager::hasInstance() { return g_instance != nullptr; }

void CCArmatureDataManager::purge() {
    CCArmatureDataManager* m = g_instance;
    if (!m) return;
    // Cleared before the teardown, so that code run by a target's release during the delete finds
    // no instance rather than a half-destroyed one.
    g_instance = nullptr;
    ++g_generation;
    CCDirector::sharedDirector()->removeFrameStartHook(kHookId);
    delete m;
}

CCArmatureDataManager::CCArmatureDataManager() = default;

CCArmatureDataManager::~CCArmatureDataManager() {
    // The worker must be joined first: workerLoop() uses this object's mutex and queues, and
    // destroying a joinable std::thread ends the program.
    stopWorker();
    for (auto& w : m_waiting)
        for (Callback& c : w.second)
            if (c.target) c.target->release();
}

// ---- reading

std::shared_ptr<CCArmatureFileData> CCArmatureDataManager::load(const std::string& configFile,
                                                                const std::string& fullPath, std::string* error) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        *error = "the file cannot be read";
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) {
        *error = "the file cannot be read";
        return nullptr;
    }
    // The cap is tested before the buffer is allocated, so an oversized file costs no memory for
    // its text. A file of exactly kMaxFileBytes passes.
    if (static_cast<unsigned long long>(size) > CCArmatureDataReader::kMaxFileBytes) {
        *error = "the file is larger than " + std::to_string(CCArmatureDataReader::kMaxFileBytes) + " bytes";
        return nullptr;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0, std::ios::beg);
    if (size > 0 && !in.read(&text[0], size)) {
        *error = "the file cannot be read";
        return nullptr;
    }
    auto data = std::make_shared<CCArmatureFileData>();
    // The form follows the name the file was added with, not the resolved path.
    if (!CCArmatureDataReader::parse(CCArmatureDataReader::formForFile(configFile), text, data.get(), error))
        return nullptr;
    return data;
}

bool CCArmatureDataManager::addArmatureFileInfo(const std::string& configFile) {
    if (configFile.empty()) {
        log("CCArmatureDataManager: cannot load '': no file name");
        return false;
    }
    std::string error;
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(configFile);
    std::shared_ptr<CCArmatureFileData> data = load(configFile, full, &error);
    if (!data) {
        log("CCArmatureDataManager: cannot load '%s': %s", configFile.c_str(), error.c_str());
        // Creating the entry is what makes hasFinishedLoading() answer true after a refusal. Data
        // from an earlier successful load of the same file stays in use.
        Entry& e = m_files[configFile];
        if (!e.data) e.failed = true;
        return false;
    }
    addData(configFile, std::move(data));
    return true;
}

void CCArmatureDataManager::addData(const std::string& configFile, std::shared_ptr<const CCArmatureFileData> data) {
    // Names of the file's previous data go first, since the new data may hold fewer armatures. If
    // a file had A and B and now has only A, a kept B would still point at position 1.
    for (auto it = m_armatures.begin(); it != m_armatures.end();)
        it = it->second.first == configFile ? m_armatures.erase(it) : std::next(it);
    for (size_t i = 0; i < data->armatures.size(); ++i) {
        const std::string& name = data->armatures[i].name;
        auto it = m_armatures.find(name);
        // The file's own names were erased above and a parse refuses a name used twice, so a hit
        // here belongs to another file.
        if (it != m_armatures.end())
            log("CCArmatureDataManager: armature '%s' of '%s' replaces the one of '%s'", name.c_str(),
                configFile.c_str(), it->second.first.c_str());
        m_armatures[name] = std::make_pair(configFile, i);
    }
    Entry& e = m_files[configFile];
    e.data = std::move(data);
    e.failed = false;
}

void CCArmatureDataManager::removeArmatureFileInfo(const std::string& configFile) {
    // Only names this file owns at the moment are dropped. A name that a later file took over
    // stays with that file.
    for (auto it = m_armatures.begin(); it != m_armatures.end();)
        it = it->second.first == configFile ? m_armatures.erase(it) : std::next(it);
    m_files.erase(configFile);
}

// ---- queries

bool CCArmatureDataManager::isConfigLoaded(const std::string& configFile) const {
    auto it = m_files.find(configFile);
    return it != m_files.end() && it->second.data;
}

bool CCArmatureDataManager::isConfigLoading(const std::string& configFile) const {
    return m_inFlight.count(configFile) != 0;
}

bool CCArmatureDataManager::hasFinishedLoading(const std::string& configFile) const {
    return !isConfigLoading(configFile) && m_files.count(configFile) != 0;
}

std::shared_ptr<const CCArmatureFileData> CCArmatureDataManager::findArmature(const std::string& name,
                                                                              const CCArmatureData** armature) const {
    *armature = nullptr;
    auto it = m_armatures.find(name);
    if (it == m_armatures.end()) return nullptr;
    auto f = m_files.find(it->second.first);
    if (f == m_files.end() || !f->second.data || it->second.second >= f->second.data->armatures.size()) return nullptr;
    *armature = &f->second.data->armatures[it->second.second];
    // The shared pointer keeps *armature valid after the file is removed or replaced, for as long
    // as the caller holds it.
    return f->second.data;
}

const CCArmatureData* CCArmatureDataManager::getArmatureData(const std::string& name) const {
    const CCArmatureData* a = nullptr;
    // The owning pointer is dropped here, so the result is valid only while the manager, or
    // someone else, holds that file's data.
    findArmature(name, &a);
    return a;
}

std::shared_ptr<const CCArmatureFileData> CCArmatureDataManager::getFileData(const std::string& configFile) const {
    auto it = m_files.find(configFile);
    return it == m_files.end() ? nullptr : it->second.data;
}

std::vector<std::string> CCArmatureDataManager::getConfigFilePaths(const std::string& configFile) const {
    auto data = getFileData(configFile);
    return data ? data->configFilePaths : std::vector<std::string>();
}

// ---- asynchronous loads

void CCArmatureDataManager::addArmatureFileInfoAsync(const std::string& configFile, CCObject* target,
                                                     SEL_ArmatureLoadFunc fn) {
    // Retained and queued before the cases below are told apart, because each of them ends in
    // deliverResults(), which releases the target.
    if (target) target->retain();
    m_waiting[configFile].push_back(Callback{target, fn});
    if (m_inFlight.count(configFile)) return;  // joins the parse under way
    if (configFile.empty() || isConfigLoaded(configFile)) {
        Result r;
        r.configFile = configFile;
        r.fromWorker = false;
        r.ok = !configFile.empty();
        if (!r.ok) log("CCArmatureDataManager: cannot load '': no file name");
        // Even a request that needs no parse is answered from the next pump(), so the callback
        // does not run inside this call.
        m_immediate.push_back(std::move(r));
        return;
    }
    if (!startWorker()) {
        Result r;
        r.configFile = configFile;
        r.fromWorker = false;
        r.ok = false;
        m_immediate.push_back(std::move(r));
        return;
    }
    // Marked before the request is queued, so a second request for the file returns early above
    // and shares this parse.
    m_inFlight[configFile] = 1;
    Request req{configFile, CCFileUtils::sharedFileUtils()->fullPathForFilename(configFile)};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(req));
    }
    m_wake.notify_one();
}

void CCArmatureDataManager::cancelAsyncLoads(CCObject* target) {
    if (!target) return;
    for (auto& w : m_waiting)
        for (auto it = w.second.begin(); it != w.second.end();) {
            if (it->target == target) {
                it->target->release();
                it = w.second.erase(it);
            } else {
                ++it;
            }
        }
}

void CCArmatureDataManager::pump() {
    if (g_instance) g_instance->deliverResults();
}

void CCArmatureDataManager::deliverResults() {
    // Both queues are moved into a local list and the mutex is released before a callback runs. A
    // callback may therefore request further loads, which lock m_mutex, and the worker is not held
    // up meanwhile.
    std::vector<Result> results;
    results.swap(m_immediate);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Result& r : m_results) results.push_back(std::move(r));
        m_results.clear();
    }
    const unsigned int generation = g_generation;
    for (size_t i = 0; i < results.size(); ++i) {
        Result& r = results[i];
        if (r.fromWorker) {
            // Cleared before the callbacks, so that one asking for the same file again is not
            // attached to a parse that is already over.
            m_inFlight.erase(r.configFile);
            r.ok = r.data != nullptr;
            if (r.ok) {
                addData(r.configFile, std::move(r.data));
            } else {
                log("CCArmatureDataManager: cannot load '%s': %s", r.configFile.c_str(), r.error.c_str());
                Entry& e = m_files[r.configFile];
                if (!e.data) e.failed = true;
            }
        }
        std::vector<Callback> callbacks;
        auto w = m_waiting.find(r.configFile);
        if (w != m_waiting.end()) {
            // The list is detached from the map before the calls, so a callback can add requests
            // for the same file without disturbing this loop. A second result for the file in the
            // batch then finds no callbacks left.
            callbacks.swap(w->second);
            m_waiting.erase(w);
        }
        std::string file = r.configFile;
        bool ok = r.ok;
        for (size_t k = 0; k < callbacks.size(); ++k) {
            Callback& c = callbacks[k];
            // A callback may purge the manager: after that, nothing of it is
            // touched and the callbacks left are released uncalled.
            if (g_instance == this && g_generation == generation && c.target && c.fn)
                (c.target->*c.fn)(file.c_str(), ok);
            if (c.target) c.target->release();
        }
        // The members may be gone by now, so the remaining results, which are locals, are simply
        // dropped.
        if (g_instance != this || g_generation != generation) return;
    }
}

bool CCArmatureDataManager::startWorker() {
    if (m_worker.joinable()) return true;
    {
        // The flags are reset before the thread exists; a stop left over from an earlier run would
        // end the new worker at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_exited = false;
        m_busy = false;
    }
    try {
        m_worker = std::thread(&CCArmatureDataManager::workerLoop, this);
    } catch (const std::exception& e) {
        log("CCArmatureDataManager: cannot start the loading thread (%s)", e.what());
        return false;
    }
    return true;
}

bool CCArmatureDataManager::isWorkerRunning() const { return m_worker.joinable(); }

void CCArmatureDataManager::workerLoop() {
    for (;;) {
        Request req;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
            // Stop is looked at before the queue, so requests still pending are left for
            // stopWorker() to clear.
            if (m_stop) break;
            req = std::move(m_requests.front());
            m_requests.erase(m_requests.begin());
            // Set under the same lock that takes the request, so waitForWorkerIdle() cannot see an
            // empty queue while a file is still in hand.
            m_busy = true;
        }
        Result r;
        r.configFile = req.configFile;
        r.fromWorker = true;
        // Runs without the lock, so the main thread can queue requests and collect results during
        // a long parse.
        r.data = load(req.configFile, req.fullPath, &r.error);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results.push_back(std::move(r));
            m_busy = false;
        }
        m_idle.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exited = true;
        m_busy = false;
    }
    m_idle.notify_all();
}

void CCArmatureDataManager::stopWorker() {
    if (!m_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The bound decides only whether the delay is logged; the join below waits for the worker
        // however long it takes.
        if (!m_idle.wait_for(lock, std::chrono::duration<double>(kStopBound), [this] { return m_exited; }))
            log("CCArmatureDataManager: the worker did not stop within %.1f s; waiting for the file in hand",
                kStopBound);
    }
    m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_results.clear();
    m_stop = false;
    m_exited = false;
}

bool CCArmatureDataManager::waitForWorkerIdle(double seconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // With no worker started the queue is empty and m_busy is false, so this returns true at once.
    return m_idle.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return (m_requests.empty() && !m_busy) || m_exited; });
}

}  // namespace engine
