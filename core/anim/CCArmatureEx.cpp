/*
 * Builds armatures from their data and atlases, either at once or in stages, and forwards
 * animation, touch and load events to script handlers. A fully asynchronous JSON load goes from
 * the data manager's callback to a parse on a worker, back through the main-thread queue to the
 * atlas loader, and then to onPlistLoadComplete(). While it loads, the armature holds one
 * reference on itself, which each ending drops; m_loadCompleted keeps a second ending from taking
 * effect. Script calls are wrapped in retain and autorelease, because a handler may remove the
 * armature that is calling it.
 */
#include "core/anim/CCArmatureEx.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdlib>

#include "core/anim/CCArmatureManager.h"
#include "core/base/NodeHelpers.h"
#include "core/script/ScriptBridge.h"
#include "core/texture/AsyncLoaderHelper.h"
#include "core/texture/TextureManger.h"
#include "core/work/AutoLock.h"
#include "core/work/MainThreadQueue.h"
#include "core/work/ThreadPool.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCArmatureDataReader.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/director/CCTouch.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"

using engine::CCArmatureDataManager;
using engine::CCBone;
using engine::CCFileUtils;
using engine::CCNode;
using engine::CCPoint;
using engine::CCRect;
using engine::log;

// A config back from the worker: parsed, or (fromData) taken from the
// armature data read from the very same text.
struct CCArmatureEx::ParsedConfig {
    // Filled when fromData is false; the entries list then stays empty and doParseJson() reads the
    // atlas names from this document on the main thread.
    rapidjson::Document document;
    bool fromData = false;
    bool entriesGiven = false;  // fromData: the text has a "config_file_path" list
    std::vector<std::string> entries;
};

// Created by the first armature and kept after a stop, so that initThread() can start the same
// pool again. m_lock guards the start and the stop.
work::ThreadPool* CCArmatureEx::m_threadPool = nullptr;
work::CLock CCArmatureEx::m_lock;
int CCArmatureEx::m_refThreadCount = 0;

// One atlas registration that does not carry the armature as its node: the
// loader retains it (as the node of its callback) and calls it (as the
// target), so it outlives every call the loader may make; its back pointer
// is cleared once the armature no longer waits for it.
class CCArmatureExAtlasToken : public engine::CCNode {
public:
    // The token comes back autoreleased, so a caller that needs it beyond the current frame has to
    // retain it, as startAtlasLoad() does.
    static CCArmatureExAtlasToken* create(CCArmatureEx* armature) {
        CCArmatureExAtlasToken* token = new CCArmatureExAtlasToken();
        token->m_armature = armature;
        token->init();
        token->autorelease();
        return token;
    }
    void onLoaded(engine::CCNode* node) {
        if (m_armature) m_armature->onAtlasLoaded(node);
    }
    void clearArmature() { m_armature = nullptr; }

private:
    CCArmatureEx* m_armature = nullptr;
};

namespace {

// The atlas image of a plist path: everything from the last "." replaced.
std::string armatureAtlasImageOf(const std::string& plist) {
    // The dot counts only when it is in the file name: "hero.v2.plist" gives "hero.v2.png", while
    // "ui/v1.2/hero" has its last dot in a folder name and becomes "ui/v1.2/hero.png".
    size_t dot = plist.rfind('.');
    size_t slash = plist.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

// The config path up to and including its last separator.
std::string armatureConfigDirOf(const std::string& configFile) {
    // "armature/hero/hero.json" gives "armature/hero/", and a bare "hero.json" gives an empty
    // string, so an atlas entry can be appended directly in both cases.
    size_t slash = configFile.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : configFile.substr(0, slash + 1);
}

// The "config_file_path" entries of a parsed config; anything malformed
// gives no atlases (logged with the file's name).
std::vector<std::string> armatureConfigEntries(const rapidjson::Document& document, const std::string& configFile) {
    std::vector<std::string> entries;
    // This test has to come before FindMember, which RapidJSON allows only on an object.
    if (document.HasParseError() || !document.IsObject()) {
        log("CCArmatureEx: config '%s' is not a JSON object: no atlases", configFile.c_str());
        return entries;
    }
    auto it = document.FindMember("config_file_path");
    if (it == document.MemberEnd() || !it->value.IsArray()) {
        log("CCArmatureEx: config '%s' has no \"config_file_path\" array: no atlases", configFile.c_str());
        return entries;
    }
    for (const auto& entry : it->value.GetArray()) {
        if (!entry.IsString() || entry.GetStringLength() == 0) {
            log("CCArmatureEx: config '%s': an atlas entry that is not a file name is skipped", configFile.c_str());
            continue;
        }
        // Copied with its length, so the name outlives the document it was read from.
        entries.emplace_back(entry.GetString(), entry.GetStringLength());
    }
    return entries;
}

// Parse tasks posted and not finished (for waitForParsesIdle).
std::mutex& armatureParseMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& armatureParseIdle() {
    static std::condition_variable cv;
    return cv;
}
int& armatureParsesInFlight() {  // guarded by armatureParseMutex()
    static int n = 0;
    return n;
}
// Lowers the count that onArmatureDataLoaded() raised. It must run once per parse task: the task
// clears its armature pointer when it runs or is disarmed, so its destructor does not count it a
// second time.
void armatureParseDone() {
    std::lock_guard<std::mutex> lock(armatureParseMutex());
    if (--armatureParsesInFlight() == 0) armatureParseIdle().notify_all();
}

// Armatures whose load holds a reference on them (main thread only).
std::vector<CCArmatureEx*>& armaturesLoading() {
    static std::vector<CCArmatureEx*> loading;
    return loading;
}
// Set while stopAsyncThread ends the loads still under way: the engine is
// going, so no texture release pass is asked for.
bool s_armatureThreadsStopping = false;

bool armatureImageCached(const std::string& image) {
    // The texture cache is asked by full path here, so the name is resolved first. A cached image
    // lets the callers add the sprite frames directly, without the asynchronous loader.
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(image);
    return engine::CCTextureCache::sharedTextureCache()->textureForKey(full) != nullptr;
}

// Main thread: the completion step of a load whose atlases are all in. It
// runs in the frame after the one it was posted in (it posts itself once
// more): the loader's holds and the frame's autoreleases are gone by then,
// so the reference count says who really holds the armature.
class ArmatureExCompleteTask : public work::Task, public std::enable_shared_from_this<ArmatureExCompleteTask> {
public:
    explicit ArmatureExCompleteTask(CCArmatureEx* armature) : m_armature(armature) {}
    ~ArmatureExCompleteTask() override {
        // Dropped unrun by a stopped queue: end the load on the main thread.
        if (m_armature && work::MainThreadQueue::IsMainThread()) m_armature->abandonLoad();
    }
    void DoWork() override {
        if (!m_waited) {
            m_waited = true;
            // shared_from_this() needs the task to be owned by a shared_ptr, as onAtlasLoaded()
            // creates it. If the queue refuses the second post, the completion step runs right
            // here instead of being lost.
            if (work::MainThreadQueue::getInstance()->PostTask(shared_from_this())) return;
        }
        CCArmatureEx* armature = m_armature;
        // Cleared before the call, so the destructor does not take the load for one that was
        // dropped.
        m_armature = nullptr;
        if (armature) armature->onPlistLoadCompleteStep();
    }

private:
    CCArmatureEx* m_armature;  // kept alive by the load's own reference
    bool m_waited = false;
};

// Main thread: the parsed config back from the worker.
class ArmatureExParsedTask : public work::Task {
public:
    ArmatureExParsedTask(CCArmatureEx* armature, std::shared_ptr<CCArmatureEx::ParsedConfig> parsed)
        : m_armature(armature), m_parsed(std::move(parsed)) {}
    ~ArmatureExParsedTask() override {
        if (m_armature && work::MainThreadQueue::IsMainThread()) m_armature->abandonLoad();
        // Dropped on a worker (the queue stopped first): the armature cannot
        // be released there; it stays as it is.
    }
    void DoWork() override {
        CCArmatureEx* armature = m_armature;
        // Once the pointer is taken out, this task no longer ends the load from its destructor;
        // doParseJson() is responsible from here on.
        m_armature = nullptr;
        std::shared_ptr<CCArmatureEx::ParsedConfig> parsed = std::move(m_parsed);
        if (armature) armature->doParseJson(parsed);
    }

private:
    CCArmatureEx* m_armature;
    std::shared_ptr<CCArmatureEx::ParsedConfig> m_parsed;
};

// Worker: parses the bytes, touches nothing of the armature. When the
// armature data of the config (plain data, shared read-only) was read from
// exactly these bytes, its atlas list is the parse's answer and the text is
// not parsed a second time.
class ArmatureExParseTask : public work::Task {
public:
    ArmatureExParseTask(CCArmatureEx* armature, std::shared_ptr<const std::string> bytes,
                        std::shared_ptr<const engine::CCArmatureFileData> data)
        : m_armature(armature), m_bytes(std::move(bytes)), m_data(std::move(data)) {}
    ~ArmatureExParseTask() override {
        // Never run (a stopped pool drops its tasks on the main thread).
        if (!m_armature) return;
        // Abandoning may release the armature for the last time, so it is done on the main thread
        // only. The parse count is lowered on either thread, or waitForParsesIdle() would wait for
        // a task that is gone.
        if (work::MainThreadQueue::IsMainThread()) m_armature->abandonLoad();
        armatureParseDone();
    }
    // Refused by the pool: the caller ends the load.
    void disarm() {
        if (!m_armature) return;
        m_armature = nullptr;
        armatureParseDone();
    }
    void DoWork() override {
        CCArmatureEx* armature = m_armature;
        m_armature = nullptr;
        auto parsed = std::make_shared<CCArmatureEx::ParsedConfig>();
        // The length is compared first, so the hash is computed only when the sizes agree. Both
        // must match, because the file may have changed between the data manager's read and the
        // read of these bytes.
        if (m_data && m_data->sourceBytes == m_bytes->size() &&
            m_data->sourceHash == engine::CCArmatureDataReader::contentHash(m_bytes->data(), m_bytes->size())) {
            parsed->fromData = true;
            parsed->entriesGiven = m_data->configFilePathsGiven;
            parsed->entries = m_data->configFilePaths;
        } else {
            parsed->document.Parse(m_bytes->data(), m_bytes->size());
        }
        m_bytes.reset();
        m_data.reset();
        work::TaskPtr back = std::make_shared<ArmatureExParsedTask>(armature, std::move(parsed));
        if (!work::MainThreadQueue::getInstance()->PostTask(back))
            log("CCArmatureEx: the main-thread queue is stopped: a parsed config is dropped");
        // Counted as done after the result is posted: when waitForParsesIdle() returns true, the
        // parsed configs are already with the main-thread queue or have been dropped.
        armatureParseDone();
    }

private:
    CCArmatureEx* m_armature;
    std::shared_ptr<const std::string> m_bytes;
    std::shared_ptr<const engine::CCArmatureFileData> m_data;  // null: parse the bytes
};

}  // namespace

// ---- the animation callback

CCArmatureEx::AnimationCallback* CCArmatureEx::AnimationCallback::create(CCArmatureEx* armature) {
    AnimationCallback* callback = new AnimationCallback();
    // A plain back pointer without a retain. The armature holds the callback, so a reference in
    // the other direction would keep both alive forever.
    callback->m_armature = armature;
    callback->autorelease();
    return callback;
}

CCArmatureEx::AnimationCallback::~AnimationCallback() { m_armature = nullptr; }

void CCArmatureEx::AnimationCallback::onMovementEvent(engine::CCArmature*, engine::MovementEventType type,
                                                      const char* movementID) {
    if (m_armature) m_armature->onMovementEvent(type, movementID);
}

void CCArmatureEx::AnimationCallback::onFrameEvent(CCBone* bone, const char* eventName, int definedFrame,
                                                   int currentFrame) {
    if (m_armature) m_armature->onFrameEvent(bone, eventName, definedFrame, currentFrame);
}

// ---- construction

CCArmatureEx::CCArmatureEx(bool managed) : ArmatureIntervalDelegate(managed) {
    m_systemInterval = CCArmatureManager::getInstance()->getSystemInterval();
    // Targeted touches at the default priority, never swallowed: a
    // touch-enabled armature does not take touches from what ranks above it.
    setTouchMode(engine::kCCTouchesOneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    initThread();
}

CCArmatureEx::~CCArmatureEx() {
    // The loader may hold a token longer than the armature lives. Clearing the back pointers first
    // turns a late atlas report into a call that does nothing.
    dropAtlasTokens();
    removeScriptHandlerMap(m_frameEventHandlers);
    removeScriptHandlerMap(m_movementEventHandlers);
    m_frameEventHandlers.clear();
    m_movementEventHandlers.clear();
    removeScriptHandler(m_touchHandler);
    removeScriptHandler(m_clickHandler);
    removeScriptHandler(m_loadHandler);
    m_touchHandler = m_clickHandler = m_loadHandler = 0;
    if (m_animationCallback) {
        // Late events (the callback may have other holders) find no armature.
        m_animationCallback->clearArmature();
        engine::safeRelease(m_animationCallback);
    }
    // The interval delegate leaves the manager's lists in its destructor.
    if (!s_armatureThreadsStopping && TextureManger::hasInstance())
        TextureManger::getInstance()->releaseUnusedTexture(true);
}

CCArmatureEx* CCArmatureEx::create() {
    CCArmatureEx* a = new CCArmatureEx();
    bool ok = a->CCArmature::init();
    if (ok) {
        a->registerCallbacks();
        // Nothing is loaded for an empty armature, so it counts as loaded from the start; the same
        // holds for creation by name, which relies on data that is already registered.
        a->m_loaded = true;
    }
    return engine::autoreleasedIf(a, ok);
}

CCArmatureEx* CCArmatureEx::create(const char* armatureName) { return create(armatureName, nullptr); }

CCArmatureEx* CCArmatureEx::create(const char* armatureName, CCBone* parentBone) {
    CCArmatureEx* a = new CCArmatureEx();
    bool ok = a->CCArmature::init(armatureName, parentBone);
    if (ok) {
        a->m_armatureName = armatureName ? armatureName : "";
        a->registerCallbacks();
        a->m_loaded = true;
    }
    return engine::autoreleasedIf(a, ok);
}

CCArmatureEx* CCArmatureEx::createFromJson(const char* armatureName, const char* configFile, bool async) {
    CCArmatureEx* a = new CCArmatureEx();
    return engine::autoreleasedIf(a, a->initFromJson(armatureName, configFile, async));
}

CCArmatureEx* CCArmatureEx::createFromXML(const char* armatureName, const char* xmlFile, const char* plistFile,
                                          bool async) {
    CCArmatureEx* a = new CCArmatureEx();
    return engine::autoreleasedIf(a, a->initFromXml(armatureName, xmlFile, plistFile, async));
}

CCArmatureEx* CCArmatureEx::createFromJsonAsync(const char* armatureName, const char* configFile) {
    // Rejected before an armature is constructed, so a missing path costs no registration with the
    // manager and no thread start.
    if (!configFile || !*configFile) {
        log("CCArmatureEx::createFromJsonAsync: no config file");
        return nullptr;
    }
    CCArmatureEx* a = new CCArmatureEx();
    return engine::autoreleasedIf(a, a->initFromJsonAsync(armatureName, configFile));
}

CCArmatureEx* CCArmatureEx::cloneArmature() {
    CCArmatureEx* clone = new CCArmatureEx(false);
    if (!clone->CCArmature::init(getName().c_str(), nullptr)) {
        // The clone has not been autoreleased yet, so a plain release gives up the reference from
        // new.
        clone->release();
        return nullptr;
    }
    clone->m_armatureName = getName();
    clone->registerCallbacks();
    clone->m_loaded = true;
    clone->autorelease();
    // Rotation and scale come from the screen helpers rather than from the local values, since the
    // clone starts without the parent of the original.
    clone->setRotation(static_cast<float>(getScreenRotaion(this)));
    clone->setScaleX(getScreenScaleX(this));
    clone->setScaleY(getScreenScaleY(this));
    clone->changeAnimationInterval(getInterval());
    clone->setPlayByFrame(m_playByFrame);
    std::string movement = getCurrentMovementID();
    if (!movement.empty()) {
        // The movement and the pause are carried over but not the current frame: the clone plays
        // the movement for itself and is then paused if the original is.
        clone->playAnimation(movement.c_str(), false);
        if (getIsPausing()) clone->pauseAnimation();
    }
    return clone;
}

// ---- class-wide runners

void CCArmatureEx::initThread() {
    work::AutoLock lock(m_lock);
    ++m_refThreadCount;
    // Started by the first armature, and again after a stop (a host that
    // ran its teardown and started again, as tests do).
    work::MainThreadQueue* queue = work::MainThreadQueue::getInstance();
    if (!queue->IsRunning()) queue->Start();
    // The pool is created once, with two workers; later armatures find it and start it again only
    // if it was stopped.
    if (!m_threadPool) m_threadPool = new work::ThreadPool(2, "thread_pool");
    if (m_threadPool->IsStopped()) m_threadPool->Start();
}

bool CCArmatureEx::waitForParsesIdle(double seconds) {
    std::unique_lock<std::mutex> lock(armatureParseMutex());
    // The predicate is tested before any waiting, so a time of 0 simply asks whether parses are in
    // flight. The result is false when the time runs out first.
    return armatureParseIdle().wait_for(lock, std::chrono::duration<double>(seconds),
                                        [] { return armatureParsesInFlight() == 0; });
}

void CCArmatureEx::stopAsyncThread() {
    {
        work::AutoLock lock(m_lock);
        // Joins the workers; tasks that did not run are dropped here.
        if (m_threadPool) m_threadPool->Stop();
        // The queue stops after the pool, so that a parse which finishes while the workers are
        // being joined can still post its result.
        work::MainThreadQueue::getInstance()->Stop();
    }
    // Loads that can no longer complete (their data request, atlas load or
    // task was dropped) end here, without an event: nothing stays behind.
    std::vector<CCArmatureEx*> loading = armaturesLoading();
    s_armatureThreadsStopping = true;
    for (CCArmatureEx* armature : loading) {
        auto& live = armaturesLoading();
        // The loop walks a copy because abandonLoad() takes entries out of the live list. Ending
        // one load may also destroy another armature of the copy, so each pointer is looked up in
        // the live list before it is used.
        if (std::find(live.begin(), live.end(), armature) != live.end()) armature->abandonLoad();
    }
    s_armatureThreadsStopping = false;
}

work::ThreadPool* CCArmatureEx::threadPool() { return m_threadPool; }

size_t CCArmatureEx::loadsUnderWay() { return armaturesLoading().size(); }

// ---- synchronous creation

bool CCArmatureEx::initFromJson(const char* armatureName, const char* configFile, bool async) {
    if (async) {
        // Taken before the atlases are registered, since every ending of the load gives this
        // reference back.
        takeLoadReference();
        // An empty armature stands in while the atlases load. When initFromJsonAsync() leads here
        // the animation already exists, and the armature is not initialised again.
        if (!getAnimation()) CCArmature::init();
    }
    // Even with async set, the armature data and the config are read here, in this call; only
    // atlases whose image is not cached go to the asynchronous loader.
    bool nothingStarted = initJsonConfigFile(configFile, async);
    m_asyncMode = async;
    if (configFile) m_configFile = configFile;
    if (!async) {
        // Building by name comes after the config was read, because that step registers the
        // armature data the name refers to.
        if (!CCArmature::init(armatureName, nullptr)) return false;
        m_armatureName = armatureName ? armatureName : "";
        registerCallbacks();
        m_loaded = true;
        return true;
    }
    // Has to be set before the completion, which builds the armature from this name.
    m_armatureName = armatureName ? armatureName : "";
    // No atlas report will follow, so the load is completed here. This also covers a missing or
    // unreadable config: the build by name then decides between success and failure.
    if (nothingStarted) onPlistLoadComplete();
    return true;
}

bool CCArmatureEx::initFromXml(const char* armatureName, const char* xmlFile, const char* plistFile, bool async) {
    if (async) {
        // Before any load starts: a completion delivered at once must find
        // the reference it releases.
        takeLoadReference();
        if (!getAnimation()) CCArmature::init();
    }
    bool started = false;
    if (plistFile && *plistFile) {
        if (async && !armatureImageCached(armatureAtlasImageOf(plistFile))) {
            m_registering = true;
            started = startAtlasLoad(plistFile);
            AsyncLoaderHelper::getInstance()->endPlistLoad();
            m_registering = false;
            // The loader may report before loadPlistFile() returns. With m_registering set, that
            // report only removes its entry, so the empty list is noticed here and the load is
            // completed below.
            if (m_pendingAtlas.empty()) started = false;
        } else {
            engine::CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plistFile);
        }
    }
    // Read on the spot, also in asynchronous mode. A failure is only logged, and the later build
    // by name decides the result.
    if (xmlFile && *xmlFile && !CCArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(xmlFile))
        log("CCArmatureEx: cannot add the armature data of '%s'", xmlFile);
    m_asyncMode = async;
    if (!async) {
        if (!CCArmature::init(armatureName, nullptr)) return false;
        m_armatureName = armatureName ? armatureName : "";
        registerCallbacks();
        m_loaded = true;
        return true;
    }
    m_armatureName = armatureName ? armatureName : "";
    if (!started) onPlistLoadComplete();
    return true;
}

bool CCArmatureEx::initJsonConfigFile(const char* configFile, bool async) {
    // True means that there is nothing to wait for, not that the config was good: a missing path
    // and an unreadable file return it too.
    if (!configFile || !*configFile) return true;
    CCArmatureDataManager* manager = CCArmatureDataManager::sharedArmatureDataManager();
    if (!manager->isConfigLoaded(configFile) && !manager->addArmatureFileInfo(configFile))
        log("CCArmatureEx: cannot add the armature data of '%s'", configFile);
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    std::string bytes;
    if (!files->readFile(files->fullPathForFilename(configFile), &bytes)) {
        log("CCArmatureEx: cannot read config '%s'", configFile);
        return true;
    }
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    return loadAtlases(armatureConfigEntries(document, configFile), configFile, async);
}

bool CCArmatureEx::loadAtlases(const std::vector<std::string>& entries, const std::string& configFile, bool async) {
    std::string dir = armatureConfigDirOf(configFile);
    engine::CCSpriteFrameCache* frames = engine::CCSpriteFrameCache::sharedSpriteFrameCache();
    bool started = false;
    // While this is set, onAtlasLoaded() removes entries but does not complete the load.
    // Otherwise, with three atlases, an immediate report of the first would empty the list and
    // finish the load before the other two were registered.
    m_registering = true;
    for (const std::string& entry : entries) {
        // Atlas entries are relative to the config's folder: "hero0.plist" in
        // "armature/hero/hero.json" is loaded as "armature/hero/hero0.plist".
        std::string plist = dir + entry;
        if (async && !armatureImageCached(armatureAtlasImageOf(plist))) {
            if (startAtlasLoad(plist)) started = true;
        } else {
            frames->addSpriteFramesWithFile(plist);
        }
    }
    if (async) AsyncLoaderHelper::getInstance()->endPlistLoad();
    m_registering = false;
    // Every registered load may already have reported.
    if (m_pendingAtlas.empty()) started = false;
    // True when no atlas is outstanding. An asynchronous caller must then call
    // onPlistLoadComplete() itself; on false, the last atlas report leads there.
    return !started;
}

bool CCArmatureEx::startAtlasLoad(const std::string& plist) {
    // Only one registration carries the armature: the loader hides its node
    // until the atlas is in and restores it per loader.
    bool armatureCarried = std::find(m_pendingAtlas.begin(), m_pendingAtlas.end(), this) != m_pendingAtlas.end();
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // Of three atlases that are all pending, the first is registered with the armature and the
    // other two with tokens. If the first has already reported, the next one carries the armature
    // again.
    if (!armatureCarried) {
        // Noted first: a loader may report at once.
        m_pendingAtlas.push_back(this);
        if (loader->loadPlistFile(this, plist.c_str(), this, VORN_CALL_NODE(CCArmatureEx::onAtlasLoaded)))
            return true;
        m_pendingAtlas.erase(std::find(m_pendingAtlas.begin(), m_pendingAtlas.end(), this));
    } else {
        CCArmatureExAtlasToken* token = CCArmatureExAtlasToken::create(this);
        // This reference belongs to m_tokens and is given back by dropAtlasTokens(). A refused
        // token leaves the pending list at once but stays in m_tokens until then.
        token->retain();
        m_tokens.push_back(token);
        m_pendingAtlas.push_back(token);
        if (loader->loadPlistFile(token, plist.c_str(), token, VORN_CALL_NODE(CCArmatureExAtlasToken::onLoaded)))
            return true;
        m_pendingAtlas.erase(std::find(m_pendingAtlas.begin(), m_pendingAtlas.end(), token));
    }
    // Refused (no such atlas, no frames, no image): counts as done.
    log("CCArmatureEx: atlas '%s' cannot be loaded; its skins stay empty", plist.c_str());
    return false;
}

void CCArmatureEx::takeLoadReference() {
    // Makes the call repeatable: initFromJsonAsync() takes the reference and may go on to
    // initFromJson(), which asks for it again. A second retain would have no matching release.
    if (m_holdingSelf) return;
    m_holdingSelf = true;
    m_loadCompleted = false;
    retain();
    armaturesLoading().push_back(this);
}

void CCArmatureEx::dropLoadReference() {
    if (!m_holdingSelf) return;
    m_holdingSelf = false;
    auto& loading = armaturesLoading();
    // Removed from the list before the release, so that the list never names a destroyed armature.
    // After the release no member may be touched, here or in a caller that holds no reference of
    // its own.
    loading.erase(std::remove(loading.begin(), loading.end(), this), loading.end());
    release();  // may be the last reference
}

// ---- asynchronous creation

bool CCArmatureEx::initFromJsonAsync(const char* armatureName, const char* configFile) {
    if (!configFile || !*configFile) return false;
    m_configFile = configFile;
    m_armatureName = armatureName ? armatureName : "";
    if (!getAnimation()) CCArmature::init();
    takeLoadReference();
    m_asyncMode = true;
    setShaderProgramName(engine::kCCShader_PositionTextureColor);
    registerCallbacks();
    CCArmatureDataManager* manager = CCArmatureDataManager::sharedArmatureDataManager();
    // With the data already in memory, the worker parse is skipped and the config is read
    // directly; its uncached atlases still load asynchronously.
    if (manager->hasFinishedLoading(configFile)) return initFromJson(armatureName, configFile, true);
    manager->addArmatureFileInfoAsync(configFile, this, VORN_ARMATURE_LOAD(CCArmatureEx::onArmatureDataLoaded));
    // True says only that the request was made. A later failure arrives as the "failed" load event
    // with code 1.
    return true;
}

bool CCArmatureEx::isAbandoned(unsigned int otherHolders) const {
    // One reference is the load's own and otherHolders are those of the current caller. With
    // otherHolders 1, a count of 2 means nobody else wants the armature, while a parent node makes
    // it 3 and the load goes on.
    return m_holdingSelf && retainCount() <= 1 + otherHolders;
}

// Ends a load without an event. Dropping the load reference may destroy the armature, so callers
// return right after this.
void CCArmatureEx::endQuietly() {
    m_loadCompleted = true;
    m_loaded = true;
    dropAtlasTokens();
    dropLoadReference();
}

void CCArmatureEx::failLoad() {
    m_loadCompleted = true;
    m_loaded = true;
    dropAtlasTokens();
    // This reference keeps the armature alive through the handler and through the drop of the load
    // reference. The autorelease at the end gives it back, so the caller's frames on the stack
    // still have a valid object.
    retain();
    sendLoadEvent("failed", 1);
    dropLoadReference();
    autorelease();
}

void CCArmatureEx::abandonLoad() {
    // Does nothing for a load that has already ended, so a dropped task cannot turn a finished
    // load into a failed one.
    if (!m_holdingSelf || m_loadCompleted) return;
    log("CCArmatureEx: the load of '%s' was dropped", m_armatureName.c_str());
    // No event is sent, but the code is kept: if someone still holds the armature and sets a load
    // handler later, setAsyncLoadHandler() reports "failed" to it.
    m_loadResult = 1;
    endQuietly();
}

void CCArmatureEx::onArmatureDataLoaded(const char* configFile, bool success) {
    // A callback that arrives after the load has ended is ignored.
    if (m_loadCompleted || !m_holdingSelf) return;
    // The data manager holds the armature during this call.
    if (isAbandoned(1)) {
        endQuietly();
        return;
    }
    CCArmatureDataManager* manager = CCArmatureDataManager::sharedArmatureDataManager();
    // A file that was read well is not enough: it must also have brought in the armature with this
    // name.
    if (!success || !manager->getArmatureData(m_armatureName)) {
        log("CCArmatureEx: no armature '%s' in '%s'", m_armatureName.c_str(), configFile ? configFile : "");
        failLoad();
        return;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    auto bytes = std::make_shared<std::string>();
    // The config text is read here on the main thread, and the worker gets the bytes, so it opens
    // no file itself.
    if (!files->readFile(files->fullPathForFilename(m_configFile), bytes.get())) {
        log("CCArmatureEx: cannot read config '%s'", m_configFile.c_str());
        failLoad();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(armatureParseMutex());
        // Raised before the task is posted, because a worker may run it and lower the count before
        // PostTask returns.
        ++armatureParsesInFlight();
    }
    // The JSON data of this very config, when the data manager holds it.
    std::shared_ptr<const engine::CCArmatureFileData> data;
    // Asked for JSON configs only. If the data is missing or was read from different bytes, the
    // task parses the text itself.
    if (engine::CCArmatureDataReader::formForFile(m_configFile) == engine::CCArmatureDataReader::Json)
        data = manager->getFileData(m_configFile);
    auto task = std::make_shared<ArmatureExParseTask>(this, std::shared_ptr<const std::string>(bytes), std::move(data));
    if (!m_threadPool || !m_threadPool->PostTask(task)) {
        // Without this, the task's destructor would abandon the load silently. Once it is
        // disarmed, failLoad() ends the load and the handler gets its event.
        task->disarm();
        log("CCArmatureEx: the thread pool is stopped: the load of '%s' ends", m_configFile.c_str());
        failLoad();
    }
}

void CCArmatureEx::doParseJson(const std::shared_ptr<ParsedConfig>& parsed) {
    if (m_loadCompleted || !m_holdingSelf) return;
    // No extra holder is allowed for: the task carries a plain pointer, so a count of 1 is the
    // load's own reference and the armature is no longer wanted.
    if (isAbandoned(0)) {
        endQuietly();
        return;
    }
    std::vector<std::string> entries;
    if (parsed && parsed->fromData) {
        // Read and checked by the data manager: every entry is a file name.
        if (!parsed->entriesGiven)
            log("CCArmatureEx: config '%s' has no \"config_file_path\" array: no atlases", m_configFile.c_str());
        entries = parsed->entries;
    } else if (parsed) {
        entries = armatureConfigEntries(parsed->document, m_configFile);
    }
    // A config without usable entries, or one whose atlases are all cached, completes here;
    // otherwise the load waits for onAtlasLoaded().
    if (loadAtlases(entries, m_configFile, true)) onPlistLoadComplete();
}

void CCArmatureEx::onAtlasLoaded(CCNode* token) {
    auto it = std::find(m_pendingAtlas.begin(), m_pendingAtlas.end(), token);
    if (it == m_pendingAtlas.end()) return;  // a second report of one registration
    m_pendingAtlas.erase(it);
    // During registration the registering method checks the list itself. After that the last
    // outstanding report queues the completion, and m_completionQueued keeps it from being queued
    // twice.
    if (m_registering || !m_pendingAtlas.empty() || m_loadCompleted || m_completionQueued) return;
    // The loader holds the armature through this call: the completion step
    // runs from the main-thread queue, where only real holders count.
    m_completionQueued = true;
    work::TaskPtr task = std::make_shared<ArmatureExCompleteTask>(this);
    if (!work::MainThreadQueue::getInstance()->PostTask(task)) {
        m_completionQueued = false;
        // With the queue stopped there is no later step, so the load is completed inside the
        // loader's call, without the test for an abandoned armature.
        onPlistLoadComplete();
    }
}

void CCArmatureEx::onPlistLoadCompleteStep() {
    m_completionQueued = false;
    if (m_loadCompleted) return;
    // The loader's hold on the armature is gone by this step, so the load's own reference is the
    // one that is expected.
    if (isAbandoned(0)) {
        endQuietly();
        return;
    }
    onPlistLoadComplete();
}

void CCArmatureEx::onPlistLoadComplete() {
    if (m_loadCompleted) return;
    // Both flags are set before any script can run. A handler that calls setAsyncLoadHandler()
    // from inside the event then finds the load finished, and a nested completion returns at once.
    m_loadCompleted = true;
    m_loaded = true;
    dropAtlasTokens();
    retain();
    // An armature that already has data succeeds only if it carries the requested name; one
    // without data is built by name now. An empty name fails in either case.
    bool built = !m_armatureName.empty() &&
                 (getArmatureData() ? getName() == m_armatureName : initWithArmatureName(m_armatureName.c_str()));
    if (built) {
        // Registered again after the build, so that the animation in place now reports to the
        // callback object.
        registerCallbacks();
        // Started before the event, so a movement that the load handler plays comes later and
        // replaces the default one.
        if (!m_defaultPlayAnimation.empty()) playAnimation(m_defaultPlayAnimation.c_str(), false);
        sendLoadEvent("success", 0);
    } else {
        log("CCArmatureEx: cannot build armature '%s'", m_armatureName.c_str());
        sendLoadEvent("failed", 1);
    }
    // The retain above covers this drop, and the autorelease puts the final release off to the
    // frame's end, after the callers have returned.
    dropLoadReference();
    autorelease();
}

void CCArmatureEx::dropAtlasTokens() {
    for (CCArmatureExAtlasToken* token : m_tokens) {
        // Cleared before the release, because the loader may still hold the token and call it.
        // Both lists are empty afterwards, so the destructor can run this again after a finished
        // load.
        token->clearArmature();
        token->release();
    }
    m_tokens.clear();
    m_pendingAtlas.clear();
}

// ---- callbacks and script events

void CCArmatureEx::registerCallbacks() {
    // The callback object is made once and retained, but the connection below is renewed on each
    // call for the current animation.
    if (!m_animationCallback) {
        m_animationCallback = AnimationCallback::create(this);
        m_animationCallback->retain();
    }
    if (engine::CCArmatureAnimation* animation = getAnimation()) {
        // The animation is given the callback object instead of the armature, so an event that
        // comes after the armature's end meets a null back pointer.
        animation->setMovementEventCallFunc(m_animationCallback,
                                            VORN_MOVEMENT_EVENT(CCArmatureEx::AnimationCallback::onMovementEvent));
        animation->setFrameEventCallFunc(m_animationCallback,
                                         VORN_FRAME_EVENT(CCArmatureEx::AnimationCallback::onFrameEvent));
    }
}

void CCArmatureEx::onMovementEvent(engine::MovementEventType type, const char* movementID) {
    if (!movementID) return;
    auto it = m_movementEventHandlers.find(movementID);
    if (it == m_movementEventHandlers.end() || it->second <= 0) return;
    // The handler and the name are copied first: the script may unregister handlers while it runs,
    // and the id may belong to the animation that it changes.
    int handler = it->second;
    std::string id = movementID;
    LuaStackGuard guard;
    if (!guard) return;
    // A handler that removes the armature defers its end to the frame's end.
    retain();
    guard.stack()->pushObject(this, "CCArmatureEx");
    guard.stack()->pushInt(static_cast<int>(type));
    guard.stack()->pushString(id.c_str());
    // The 3 must match the values pushed above: the armature, the event type and the movement id.
    guard.stack()->executeFunctionByHandler(handler, 3);
    autorelease();
}

void CCArmatureEx::onFrameEvent(CCBone* bone, const char* eventName, int definedFrame, int currentFrame) {
    if (!eventName || !*eventName) return;
    auto it = m_frameEventHandlers.find(eventName);
    if (it == m_frameEventHandlers.end() || it->second <= 0) return;
    int handler = it->second;
    std::string name = eventName;
    LuaStackGuard guard;
    if (!guard) return;
    retain();
    // Unlike movement handlers, a frame handler gets the bone first and not the armature, followed
    // by the event name, the defined frame and the current frame.
    guard.stack()->pushObject(bone, "CCBone");
    guard.stack()->pushString(name.c_str());
    guard.stack()->pushInt(definedFrame);
    guard.stack()->pushInt(currentFrame);
    guard.stack()->executeFunctionByHandler(handler, 4);
    autorelease();
}

void CCArmatureEx::sendLoadEvent(const char* result, int code) {
    // Stored even when no handler is set, so that setAsyncLoadHandler() can deliver the result
    // later.
    m_loadResult = code;
    if (m_loadHandler <= 0) return;
    int handler = m_loadHandler;
    LuaStackGuard guard;
    if (!guard) return;
    retain();
    guard.stack()->pushString(result);
    guard.stack()->pushObject(this, "CCArmatureEx");
    guard.stack()->pushInt(code);
    guard.stack()->executeFunctionByHandler(handler, 3);
    autorelease();
}

void CCArmatureEx::sendTouchEvent(const char* phase, const CCPoint& p, const CCPoint& previous) {
    if (m_touchHandler <= 0) return;
    int handler = m_touchHandler;
    LuaStackGuard guard;
    if (!guard) return;
    retain();
    std::string name = getName();
    guard.stack()->pushString(phase);
    guard.stack()->pushObject(this, "CCArmatureEx");
    guard.stack()->pushString(name.c_str());
    // Coordinates reach the script as whole numbers, cut towards zero: 12.9 becomes 12 and -0.5
    // becomes 0.
    guard.stack()->pushInt(static_cast<int>(p.x));
    guard.stack()->pushInt(static_cast<int>(p.y));
    guard.stack()->pushInt(static_cast<int>(previous.x));
    guard.stack()->pushInt(static_cast<int>(previous.y));
    guard.stack()->executeFunctionByHandler(handler, 7);
    autorelease();
}

void CCArmatureEx::sendClickEvent() {
    if (m_clickHandler <= 0) return;
    int handler = m_clickHandler;
    LuaStackGuard guard;
    if (!guard) return;
    retain();
    std::string name = getName();
    guard.stack()->pushObject(this, "CCArmatureEx");
    guard.stack()->pushString(name.c_str());
    guard.stack()->executeFunctionByHandler(handler, 2);
    autorelease();
}

void CCArmatureEx::registerFrameEvent(const char* eventName, int handler) {
    if (!eventName || !*eventName || handler <= 0) {
        removeScriptHandler(handler);  // ours to release, even when ignored
        return;
    }
    // A new name starts with slot 0, which the event methods treat as no handler. A name that is
    // already known has its handler replaced.
    int& slot = m_frameEventHandlers[eventName];
    replaceScriptHandler(slot, handler);
}

void CCArmatureEx::registerMovementEvent(const char* movementID, int handler) {
    if (!movementID || !*movementID || handler <= 0) {
        removeScriptHandler(handler);
        return;
    }
    int& slot = m_movementEventHandlers[movementID];
    replaceScriptHandler(slot, handler);
}

void CCArmatureEx::unregisterFrameEvent(const char* eventName) {
    if (!eventName) return;
    auto it = m_frameEventHandlers.find(eventName);
    if (it == m_frameEventHandlers.end()) return;
    int handler = it->second;
    // The entry goes first and the handler is released after it, so the map never holds a released
    // handler.
    m_frameEventHandlers.erase(it);
    removeScriptHandler(handler);
}

void CCArmatureEx::registerTouchEvent(int handler) { replaceScriptHandler(m_touchHandler, handler); }

void CCArmatureEx::registerClickEvent(int handler) { replaceScriptHandler(m_clickHandler, handler); }

void CCArmatureEx::setAsyncLoadHandler(int handler) {
    replaceScriptHandler(m_loadHandler, handler);
    // An asynchronous load can end before the script has had a chance to set its handler, even
    // inside the create call. The stored result is then sent at once; while the load is still
    // running, the event comes with its end.
    if (m_asyncMode && m_loaded) sendLoadEvent(m_loadResult != 0 ? "failed" : "success", m_loadResult);
}

// ---- animation control

bool CCArmatureEx::playAnimation(const char* name, bool loop) {
    engine::CCArmatureAnimation* animation = getAnimation();
    if (!animation || !name || !*name || !animation->hasMovement(name)) return false;
    // Only the id is compared, so asking for the current movement returns true and leaves it as it
    // is, even when it is paused or complete.
    if (animation->getCurrentMovementID() == name) return true;  // not restarted
    // The first movement played becomes the default if none was set. onPlistLoadComplete() plays
    // the default once a load succeeds.
    if (m_defaultPlayAnimation.empty()) m_defaultPlayAnimation = name;
    return animation->play(name, -1, -1, loop ? 1 : -1, 10000);
}

bool CCArmatureEx::gotoAndPlay(const char* name, int frameIndex, bool loop) {
    // An unknown movement changes nothing. For the current one, playAnimation() returns true
    // without a restart, and the jump to the frame below still takes place.
    if (!playAnimation(name, loop)) return false;
    getAnimation()->gotoAndPlay(frameIndex);
    return true;
}

bool CCArmatureEx::gotoAndPause(const char* name, int frameIndex, bool loop) {
    if (!playAnimation(name, loop)) return false;
    getAnimation()->gotoAndPause(frameIndex);
    return true;
}

bool CCArmatureEx::pauseAnimation() {
    engine::CCArmatureAnimation* animation = getAnimation();
    // The result says whether the state changed: pausing a paused animation returns false.
    // stopAnimation() does the same for a complete animation and resumeAnimation() for one that is
    // not paused.
    if (!animation || animation->isPause()) return false;
    animation->pause();
    return true;
}

bool CCArmatureEx::stopAnimation() {
    engine::CCArmatureAnimation* animation = getAnimation();
    if (!animation || animation->isComplete()) return false;
    animation->stop();
    return true;
}

bool CCArmatureEx::resumeAnimation() {
    engine::CCArmatureAnimation* animation = getAnimation();
    if (!animation || !animation->isPause()) return false;
    animation->resume();
    return true;
}

bool CCArmatureEx::getIsPlaying() { return getAnimation() && getAnimation()->isPlaying(); }

bool CCArmatureEx::getIsPausing() { return getAnimation() && getAnimation()->isPause(); }

std::string CCArmatureEx::getCurrentMovementID() {
    return getAnimation() ? getAnimation()->getCurrentMovementID() : std::string();
}

void CCArmatureEx::setDefaultPlayAnimation(const char* name) {
    if (!name || !*name) return;
    m_defaultPlayAnimation = name;
}

// ---- skins

CCBone* CCArmatureEx::boneNamed(const char* name) const { return name ? getBone(name) : nullptr; }

void CCArmatureEx::changeSkinWithIndex(const char* boneName, int index, bool force) {
    CCBone* bone = boneNamed(boneName);
    if (!bone) return;
    // Valid values run from -1 to the display count less one: with 3 displays these are -1, 0, 1
    // and 2.
    if (index < -1 || index >= bone->getDisplayCount()) {
        log("CCArmatureEx::changeSkinWithIndex: bone '%s' has no display %d", boneName, index);
        return;
    }
    bone->changeDisplayByIndex(index, force);
}

void CCArmatureEx::changeSkinWithSprite(const char* boneName, const char* imageFile, int index) {
    CCBone* bone = boneNamed(boneName);
    if (!bone || !imageFile) return;
    // An index outside the list appends: with 3 displays, -1 and 7 both become 3, the position
    // after the last one. An index of 1 is used as given.
    int at = index < 0 || index > bone->getDisplayCount() ? bone->getDisplayCount() : index;
    if (!bone->addSkinFromImage(imageFile, at))
        log("CCArmatureEx::changeSkinWithSprite: no skin from '%s' for bone '%s'", imageFile, boneName);
}

void CCArmatureEx::changeSkinWithSpriteFrameName(const char* boneName, const char* frameName, int index) {
    CCBone* bone = boneNamed(boneName);
    if (!bone || !frameName) return;
    // The same rule as for images: a negative or too large index means the position after the last
    // display.
    int at = index < 0 || index > bone->getDisplayCount() ? bone->getDisplayCount() : index;
    if (!bone->addSkinFromSpriteFrame(frameName, at))
        log("CCArmatureEx::changeSkinWithSpriteFrameName: no skin from frame '%s' for bone '%s'", frameName,
            boneName);
}

// ---- intervals

void CCArmatureEx::onArmatureIntervalChanged(float seconds) {
    if (engine::CCArmatureAnimation* animation = getAnimation())
        if (seconds > 0) animation->setAnimationInterval(seconds);
    // From now on only updateArmature advances the armature.
    m_intervalDriven = true;
    setAutoUpdate(false);
    // Removed before it is scheduled again, so the new interval replaces the old timer.
    unschedule(VORN_SCHEDULE(CCArmatureEx::updateArmature));
    schedule(VORN_SCHEDULE(CCArmatureEx::updateArmature), seconds);
}

void CCArmatureEx::updateArmature(float dt) {
    if (!getAnimation()) return;
    float interval = getInterval();
    // When playing by frame, each call advances exactly one interval: at 0.1 s, a late call with a
    // dt of 0.25 still moves 0.1, so frames are shown late and not skipped. An interval shorter
    // than the system's uses dt instead, so the animation keeps up with real time.
    if (m_playByFrame && interval >= m_systemInterval)
        CCArmature::update(interval);
    else
        CCArmature::update(dt);
}

// ---- node behaviour

void CCArmatureEx::setVisible(bool visible) { CCNode::setVisible(visible); }

CCRect CCArmatureEx::getCascadeBoundingBox(bool world) {
    const engine::CCSize& size = getContentSize();
    const CCPoint& anchor = getAnchorPoint();
    // The transform is applied to the content rectangle, so rotation and scale count in the world
    // box. The local box below uses size, anchor and position alone.
    if (world) return nodeToWorldTransform().applyToRect(CCRect(0, 0, size.width, size.height));
    const CCPoint& p = getPosition();
    // A size of 100 by 200 with anchor (0.5, 0) at position (300, 50) gives a box from (250, 50)
    // with the same size.
    return CCRect(p.x - size.width * anchor.x, p.y - size.height * anchor.y, size.width, size.height);
}

void CCArmatureEx::visit() {
    // Taken before the visibility test, so a visited armature gets a new stamp even while it is
    // hidden.
    m_visitStamp = CCNode::takeOrderOfArrival();
    if (!isVisible()) return;
    CCArmature::visit();
}

CCPoint CCArmatureEx::dragPosition(const CCPoint& location) const {
    // Subtracting the offset keeps the armature from jumping to the finger. Grabbed at (110, 105)
    // with its origin at (100, 100), the offset is (10, 5), so a finger at (150, 125) gives (140,
    // 120), which is then converted to the parent's space.
    CCPoint p(location.x - m_touchOffset.x, location.y - m_touchOffset.y);
    return getParent() ? getParent()->convertToNodeSpace(p) : p;
}

bool CCArmatureEx::ccTouchBegan(engine::CCTouch* touch, engine::CCEvent*) {
    if (!isVisible() || !isTouchEnabled() || !touch) return false;
    CCPoint location = touch->getLocation();
    // The offset is measured in world coordinates because the touch location is compared with it;
    // the position itself is relative to the parent.
    CCPoint world = getParent() ? getParent()->convertToWorldSpace(getPosition()) : getPosition();
    m_touchOffset = CCPoint(location.x - world.x, location.y - world.y);
    m_touchBeginLocation = location;
    m_clickCandidate = true;
    CCPoint p = dragPosition(location);
    m_lastDragPosition = p;
    sendTouchEvent("begin", p, p);
    return true;  // any touch: no hit test
}

void CCArmatureEx::ccTouchMoved(engine::CCTouch* touch, engine::CCEvent*) {
    if (!touch) return;
    CCPoint location = touch->getLocation();
    // The limit applies to each axis separately: a move of (9, 9) is still a click, one of (11, 0)
    // is not. The flag is not set again when the finger comes back.
    if (std::fabs(location.x - m_touchBeginLocation.x) > 10 || std::fabs(location.y - m_touchBeginLocation.y) > 10)
        m_clickCandidate = false;
    CCPoint p = dragPosition(location);
    CCPoint previous = m_lastDragPosition;
    // The handler may drop the armature: it lives to the end of the frame.
    retain();
    sendTouchEvent("move", p, previous);
    // Updated after the event, so the handler gets the position of the step before; the next move
    // or the end then gets this one as its previous position.
    m_lastDragPosition = p;
    autorelease();
}

void CCArmatureEx::ccTouchEnded(engine::CCTouch* touch, engine::CCEvent*) {
    if (!touch) return;
    // A click handler that removes the armature must not free it under the
    // "end" step that follows.
    retain();
    CCPoint p = dragPosition(touch->getLocation());
    // The click is sent before "end", and only if the finger stayed within the limit during the
    // whole touch.
    if (m_clickCandidate) sendClickEvent();
    m_clickCandidate = false;
    m_touchBeginLocation = CCPoint(0, 0);
    sendTouchEvent("end", p, m_lastDragPosition);
    autorelease();
}

void CCArmatureEx::ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent*) {
    if (!touch) return;
    // A cancel handler may drop the armature as well. A cancelled touch sends no click, however
    // little the finger moved.
    retain();
    CCPoint p = dragPosition(touch->getLocation());
    m_clickCandidate = false;
    m_touchBeginLocation = CCPoint(0, 0);
    sendTouchEvent("cancel", p, m_lastDragPosition);
    autorelease();
}
