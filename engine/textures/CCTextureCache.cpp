/*
 * Loads images into textures that are shared by key, either at once or through one background
 * thread. The thread only decodes: it takes orders and posts results under the queue mutex, while
 * requests, jobs and the texture table are handled outside that lock by the main thread. Each
 * update collects the finished pixels, makes textures from them and completes requests strictly in
 * the order they were queued. Requests for the same path share one job, counted by its users.
 * Purging clears the global pointer first, then stops the thread before the queues are emptied.
 */
#include "engine/textures/CCTextureCache.h"

#include <chrono>
#include <cinttypes>
#include <memory>

#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/director/GLStandIn.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCImage.h"

namespace engine {

namespace {
// Also tells a running delivery loop and the reload hook whether a cache is still the current one.
CCTextureCache* g_cache = nullptr;
const char* const kPurgeHookId = "engine.textureCache";
}  // namespace

CCTextureCache* CCTextureCache::sharedTextureCache() {
    if (!g_cache) {
        g_cache = new CCTextureCache();
        CCDirector::sharedDirector()->addPurgeHook(kPurgeHookId, kCCPurgeOrderTextures,
                                                   [] { CCTextureCache::purgeSharedTextureCache(); });
    }
    return g_cache;
}

bool CCTextureCache::hasSharedTextureCache() { return g_cache != nullptr; }

void CCTextureCache::purgeSharedTextureCache() {
    CCTextureCache* cache = g_cache;
    if (!cache) return;
    // Cleared first, so that a delivery loop further up the stack stops after its current
    // completion, and a later request for the shared cache builds a new one.
    g_cache = nullptr;
    cache->stopThread();
    cache->m_requests.clear();
    cache->m_jobs.clear();
    cache->m_jobByPath.clear();
    cache->removeAllTextures();
    cache->release();  // a delivery in progress holds its own reference
}

CCTextureCache::CCTextureCache() : m_textures(new CCDictionary()) {
    CCDirector::sharedDirector()->getScheduler()->scheduleSystemUpdate(this);
    // Captures no cache pointer, so the hook can outlive this object.
    GLStandIn::setTextureReloadHook([] {
        if (g_cache) g_cache->reloadAllTextures();
    });
}

CCTextureCache::~CCTextureCache() {
    // Does nothing if a purge has already joined the thread. Destroying a std::thread that is
    // still joinable would terminate the program.
    stopThread();
    CCDirector::sharedDirector()->getScheduler()->unscheduleSystemUpdate(this);
    // The reload hook stays: it reaches the cache of the moment, if any.
    m_textures->release();
}

// ---- decoding

std::unique_ptr<CCTexturePixels> CCTextureCache::decodeFile(const std::string& fullPath) {
    // Runs on the calling thread or on the decode thread, so it must not touch the texture table
    // or the queues.
    CCImage image;
    if (!image.initWithImageFile(fullPath)) {
        log("CCTextureCache: cannot load image \"%s\"", fullPath.c_str());
        return nullptr;
    }
    std::unique_ptr<CCTexturePixels> p(new CCTexturePixels(CCTexture2D::pixelsFromImage(image)));
    if (!p->data) {
        log("CCTextureCache: cannot convert image \"%s\"", fullPath.c_str());
        return nullptr;
    }
    return p;
}

unsigned long CCTextureCache::decodeCount() const {
    // Both counters are read under the mutex because the decode thread raises its own while this
    // runs. Failed decodes count too.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_decodes + m_threadDecodes;
}

CCTexture2D* CCTextureCache::insert(const std::string& key, CCTexturePixels pixels, const std::string& source) {
    CCTexture2D* t = new CCTexture2D();
    if (!t->initWithPixels(std::move(pixels))) {
        // Pixels the texture refuses leave nothing in the table.
        t->release();
        return nullptr;
    }
    t->setSourcePath(source);
    m_textures->setObject(t, key);
    // The returned pointer is therefore borrowed: a caller that keeps the texture past its removal
    // from the cache must retain it.
    t->release();  // the cache's reference is the only one
    return t;
}

CCTexture2D* CCTextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        log("CCTextureCache: addImage with an empty path");
        return nullptr;
    }
    // The resolved path is the key, so different spellings that resolve to one file share a
    // texture.
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
    if (CCTexture2D* t = static_cast<CCTexture2D*>(m_textures->objectForKey(full))) return t;
    std::unique_ptr<CCTexturePixels> pixels = decodeFile(full);
    {
        // Taken after the decode, so that the background thread is not held up while the file is
        // read.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        ++m_decodes;
    }
    // Failures are not remembered; the next call tries the file again.
    if (!pixels) return nullptr;
    return insert(full, std::move(*pixels), full);
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const std::string& key) {
    if (key.empty()) {
        log("CCTextureCache: addUIImage with an empty key");
        return nullptr;
    }
    // An existing key wins and the image is then ignored, even a null one. The key is used as
    // given, without path lookup.
    if (CCTexture2D* t = static_cast<CCTexture2D*>(m_textures->objectForKey(key))) return t;
    if (!image || !image->isValid()) {
        log("CCTextureCache: addUIImage \"%s\" with an empty image", key.c_str());
        return nullptr;
    }
    // The empty source path makes reloadAllTextures leave this texture alone, as there is no file
    // to read again.
    return insert(key, CCTexture2D::pixelsFromImage(*image), std::string());
}

// ---- background loading

void CCTextureCache::addImageAsync(const std::string& path, CCObject* target, CallObjectFn operation) {
    Request r;
    r.path = path;
    r.target = target;
    r.operation = operation;
    queueRequest(std::move(r));
}

void CCTextureCache::addImageAsync(const std::string& path, AsyncCallback callback, CCObject* target) {
    Request r;
    r.path = path;
    r.target = target;
    r.callback = std::move(callback);
    queueRequest(std::move(r));
}

// Completes nothing itself: even a texture already in the cache is delivered by update, so a
// caller never sees its completion run inside this call.
void CCTextureCache::queueRequest(Request r) {
    r.path = CCFileUtils::sharedFileUtils()->fullPathForFilename(r.path);
    if (!m_textures->objectForKey(r.path)) {
        auto pending = m_jobByPath.find(r.path);
        if (pending != m_jobByPath.end()) {
            r.job = pending->second;  // decoded once for every request
        } else {
            r.job = m_nextJob++;
            Job& job = m_jobs[r.job];
            job.path = r.path;
            m_jobByPath[r.path] = r.job;
            // Must come before the lock below: startThread takes the same non-recursive mutex and
            // would deadlock.
            startThread();
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // The order carries its own copy of the path, so the decode thread never reads the job
            // table.
            m_orders.push_back(DecodeOrder{r.job, r.path});
            m_queueCv.notify_one();
        }
        // Three requests for one uncached path give one order and a job with three users.
        ++m_jobs[r.job].users;
    }
    m_requests.push_back(std::move(r));
}

// Only marks the requests. They keep their place and their share of the job's user count until
// update reaches them and skips the completion.
void CCTextureCache::cancelAsyncForTarget(CCObject* target) {
    if (!target) return;
    for (Request& r : m_requests)
        if (r.target == target) r.cancelled = true;
}

void CCTextureCache::startThread() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Left true by an earlier stopThread; without the reset a restarted thread would return at
        // once.
        m_stop = false;
    }
    m_thread = std::thread([this] { decodeLoop(); });
}

void CCTextureCache::stopThread() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Set under the mutex so that the thread cannot miss it between testing its condition and
        // going to sleep.
        m_stop = true;
        m_orders.clear();
    }
    m_queueCv.notify_all();
    // Waits for the image being decoded, if any; orders not yet started were dropped above.
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Cleared only after the join, since the thread may post one last result on its way out.
    m_results.clear();
    m_busy = false;
    m_idleCv.notify_all();
}

// Holds the mutex except while waiting or decoding, so the main thread can queue and collect
// during a slow decode.
void CCTextureCache::decodeLoop() {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queueCv.wait(lock, [this] { return m_stop || !m_orders.empty(); });
        if (m_stop) return;
        DecodeOrder order = std::move(m_orders.front());
        m_orders.pop_front();
        // Set before unlocking; otherwise an empty queue would look idle while its last image is
        // still being decoded.
        m_busy = true;
        lock.unlock();
        std::unique_ptr<CCTexturePixels> pixels = decodeFile(order.path);
        lock.lock();
        ++m_threadDecodes;
        // A failed decode posts null pixels, so its requests still complete, with a null texture.
        m_results.push_back(DecodeResult{order.job, std::move(pixels)});
        m_busy = false;
        if (m_orders.empty()) m_idleCv.notify_all();
    }
}

// True once nothing is queued or being decoded, false on timeout. The completions have not run by
// then; they need a later update.
bool CCTextureCache::waitForPendingDecodes(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    return m_idleCv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [this] { return m_orders.empty() && !m_busy; });
}

void CCTextureCache::collectResults() {
    std::deque<DecodeResult> results;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Swapping keeps the lock short and lets the pixels be handed to their jobs without it.
        results.swap(m_results);
    }
    for (DecodeResult& r : results) {
        auto it = m_jobs.find(r.job);
        if (it == m_jobs.end()) continue;
        it->second.done = true;
        it->second.pixels = std::move(r.pixels);
    }
}

void CCTextureCache::update(float) {
    // The second test stops a completion that calls update from starting a nested delivery.
    if (m_requests.empty() || m_delivering) return;
    collectResults();
    // A completion may purge the cache or queue more requests.
    retain();
    m_delivering = true;
    // The global pointer is tested on each pass because a completion may have purged this cache.
    while (!m_requests.empty() && g_cache == this) {
        Request& front = m_requests.front();
        CCTexture2D* texture = nullptr;
        if (front.job) {
            auto it = m_jobs.find(front.job);
            // Keeps the order of requests: if A is still decoding and B is already cached, B waits
            // for A.
            if (it != m_jobs.end() && !it->second.done) break;  // later requests wait behind it
            if (it != m_jobs.end()) {
                Job& job = it->second;
                // An addImage call or an earlier request of this job may have made the texture
                // already; it is reused and the decoded pixels are not needed.
                texture = static_cast<CCTexture2D*>(m_textures->objectForKey(job.path));
                if (!texture && job.pixels) {
                    texture = insert(job.path, std::move(*job.pixels), job.path);
                    job.pixels.reset();
                }
                if (--job.users == 0) {
                    // Goes first, because job.path lives inside the job that the next line
                    // destroys.
                    m_jobByPath.erase(job.path);
                    m_jobs.erase(it);
                }
            }
        } else {
            texture = static_cast<CCTexture2D*>(m_textures->objectForKey(front.path));
            if (!texture) texture = addImage(front.path);  // removed since it was asked for
        }
        // Moved out and popped before the completion runs, since a purge from inside it clears the
        // queue that front refers to.
        Request r = std::move(front);
        m_requests.pop_front();
        // Comes after the texture was made, so a cancelled load still ends up in the cache.
        if (r.cancelled) continue;
        if (r.callback)
            r.callback(texture, r.path);
        else if (r.target && r.operation)
            (r.target->*r.operation)(texture);
    }
    m_delivering = false;
    // Must stay last: after a purge this may drop the final reference and delete the object.
    release();
}

// ---- lookup and removal

CCTexture2D* CCTextureCache::textureForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    // The key is tried as given first, which finds addUIImage entries, and only then as a file
    // name to resolve.
    if (CCObject* t = m_textures->objectForKey(key)) return static_cast<CCTexture2D*>(t);
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(key);
    return static_cast<CCTexture2D*>(m_textures->objectForKey(full));
}

// Searches the whole table by pointer, so its cost grows with the number of textures. Empty means
// the texture is not cached.
std::string CCTextureCache::keyForTexture(const CCTexture2D* texture) const {
    if (!texture) return std::string();
    for (const CCDictionary::Entry& e : *m_textures)
        if (e.object == texture) return e.strKey;
    return std::string();
}

void CCTextureCache::removeTextureForKey(const std::string& key) {
    if (key.empty()) return;
    // Tries the keys in the same order as textureForKey, so both act on the same entry.
    if (m_textures->objectForKey(key)) {
        m_textures->removeObjectForKey(key);
        return;
    }
    m_textures->removeObjectForKey(CCFileUtils::sharedFileUtils()->fullPathForFilename(key));
}

void CCTextureCache::removeTexture(CCTexture2D* texture) {
    std::string key = keyForTexture(texture);
    if (!key.empty()) m_textures->removeObjectForKey(key);
}

void CCTextureCache::removeUnusedTextures() {
    std::vector<std::string> unused;
    // A count of 1 is the cache's own reference. Keys are gathered first because removing entries
    // would disturb the iteration.
    for (const CCDictionary::Entry& e : *m_textures)
        if (e.object->retainCount() == 1) unused.push_back(e.strKey);
    for (const std::string& k : unused) m_textures->removeObjectForKey(k);
}

// Textures retained elsewhere live on, but a later addImage of the same file makes a separate one.
void CCTextureCache::removeAllTextures() { m_textures->removeAllObjects(); }

CCDictionary* CCTextureCache::snapshotTextures() const { return static_cast<CCDictionary*>(m_textures->copy()); }

unsigned int CCTextureCache::count() const { return m_textures->count(); }

uint64_t CCTextureCache::totalBytes() const {
    uint64_t sum = 0;
    // Pixel memory only: a 1024 x 1024 RGBA8888 texture adds 4194304 bytes.
    for (const CCDictionary::Entry& e : *m_textures) sum += static_cast<CCTexture2D*>(e.object)->getBytes();
    return sum;
}

void CCTextureCache::reloadAllTextures() {
    for (const CCDictionary::Entry& e : *m_textures) {
        CCTexture2D* t = static_cast<CCTexture2D*>(e.object);
        if (t->getSourcePath().empty()) continue;  // from an image object: its pixels stay
        std::unique_ptr<CCTexturePixels> pixels = decodeFile(t->getSourcePath());
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            ++m_decodes;
        }
        // Replaced in place, so pointers and texture names held elsewhere remain valid. If the
        // file can no longer be decoded, the old pixels stay.
        if (pixels) t->replacePixels(std::move(*pixels));
    }
}

void CCTextureCache::dumpCachedTextureInfo() const {
    uint64_t bytes = 0;
    for (const CCDictionary::Entry& e : *m_textures) {
        const CCTexture2D* t = static_cast<const CCTexture2D*>(e.object);
        log("\"%s\" rc=%u name=%u %d x %d %s %u bpp => %" PRIu64 " bytes", e.strKey.c_str(), t->retainCount(),
            t->getName(), t->getPixelsWide(), t->getPixelsHigh(), t->getStringForFormat(), t->bitsPerPixel(),
            t->getBytes());
        bytes += t->getBytes();
    }
    log("CCTextureCache: %u textures, %" PRIu64 " bytes (%.2f MB)", m_textures->count(), bytes,
        double(bytes) / (1024.0 * 1024.0));
}

namespace {
// Releases a script handler when the completion holding it goes, run or not.
struct ScriptHandlerHold {
    explicit ScriptHandlerHold(int h) : handler(h) {}
    // Not copyable, because each copy's destructor would remove the same handler again.
    ScriptHandlerHold(const ScriptHandlerHold&) = delete;
    ScriptHandlerHold& operator=(const ScriptHandlerHold&) = delete;
    ~ScriptHandlerHold() {
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
    }
    int handler;
};
}  // namespace

void CCTextureCache::addImageAsyncForScript(const std::string& path, int scriptHandler) {
    if (!scriptHandler) return;
    // Shared between copies of the callback, so the handler is removed once, when the last copy
    // goes: after delivery, or when a purge clears the request.
    auto hold = std::make_shared<ScriptHandlerHold>(scriptHandler);
    addImageAsync(path, [hold](CCTexture2D* texture, const std::string& fullPath) {
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(hold->handler, {ScriptArg::Object(texture, "CCTexture2D"), ScriptArg::String(fullPath)});
    });
}

}  // namespace engine
