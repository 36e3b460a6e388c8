/*
 * Keeps a table from layout file name to the array of that layout's animations, and finds and
 * plays them by name. Loading builds a complete array first and then swaps it into the table,
 * whose own reference keeps it alive. Entries and the shared pointer are detached before they are
 * released, so code run by a destructor already sees the new state. After a purge the next
 * shareManager() call starts again with an empty manager.
 */
#include "engine/timeline/ActionManager.h"

#include "engine/base/CCArray.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/timeline/ActionObject.h"
#include "engine/timeline/TimelineJson.h"

namespace engine {

namespace {

ActionManager* g_sharedTimelineManager = nullptr;

// The flag is not reset by a purge, so the hook is added once even if the manager is created
// again. The hook needs no update when the manager is replaced, because purge() acts on whichever
// one is shared at that time.
void registerTimelinePurge() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    CCDirector::sharedDirector()->addPurgeHook("engine.timeline", kCCPurgeOrderReaders, [] { ActionManager::purge(); });
}

}  // namespace

ActionManager::~ActionManager() { releaseActions(); }

ActionManager* ActionManager::shareManager() {
    if (!g_sharedTimelineManager) {
        // The reference from new belongs to the shared pointer, hence no retain here, unlike in
        // installSharedManager.
        g_sharedTimelineManager = new ActionManager();
        registerTimelinePurge();
    }
    return g_sharedTimelineManager;
}

ActionManager* ActionManager::currentManager() { return g_sharedTimelineManager; }

void ActionManager::installSharedManager(ActionManager* manager) {
    if (manager == g_sharedTimelineManager) return;
    if (manager) manager->retain();
    ActionManager* old = g_sharedTimelineManager;
    g_sharedTimelineManager = manager;
    if (manager) registerTimelinePurge();
    if (old) old->release();
}

void ActionManager::purge() {
    ActionManager* old = g_sharedTimelineManager;
    g_sharedTimelineManager = nullptr;
    if (old) old->release();
}

// A path that ends in a separator gives an empty key. Layouts with the same file name in different
// folders share one key, so the later load replaces the earlier.
std::string ActionManager::fileKey(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

ActionObject* ActionManager::createActionObject() { return ActionObject::create(); }

CCArray* ActionManager::initWithDictionary(const char* jsonName, const rapidjson::Value& dic, CCObject* root) {
    const std::string key = fileKey(jsonName ? jsonName : "");
    if (!dic.IsObject()) {
        log("ActionManager: the animation of %s is not an object", key.c_str());
        return nullptr;
    }
    CCArray* array = CCArray::create();
    if (const rapidjson::Value* list = timeline_json::readArray(dic, "actionlist")) {
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
            ActionObject* object = createActionObject();
            // Elements that fail to read are skipped, so positions in the array need not match
            // those in "actionlist".
            if (object && object->initWithDictionary((*list)[i], root)) array->addObject(object);
        }
    }
    // Without an "actionlist" an empty array is stored, which still replaces the earlier entry.
    setActionObjects(key, array);
    return array;
}

void ActionManager::setActionObjects(const std::string& key, CCArray* array) {
    CCArray*& slot = m_actionDic[key];
    CCArray* old = slot;
    if (old == array) return;
    // slot refers into the map and is invalid after the erase below; the old array is therefore
    // released through the copy.
    if (array) array->retain();
    slot = array;
    if (!array) m_actionDic.erase(key);
    if (old) old->release();
}

bool ActionManager::removeActionObjects(const std::string& key, CCArray* onlyIf) {
    auto it = m_actionDic.find(key);
    if (it == m_actionDic.end()) return false;
    if (onlyIf && it->second != onlyIf) return false;
    CCArray* old = it->second;
    m_actionDic.erase(it);
    if (old) old->release();
    return true;
}

CCArray* ActionManager::getActionObjects(const char* jsonName) const {
    auto it = m_actionDic.find(fileKey(jsonName ? jsonName : ""));
    return it == m_actionDic.end() ? nullptr : it->second;
}

ActionObject* ActionManager::getActionByName(const char* jsonName, const char* actionName) const {
    CCArray* array = getActionObjects(jsonName);
    if (!array || !actionName) return nullptr;
    // With duplicate names the first one in file order wins.
    for (CCObject* item : *array) {
        ActionObject* object = dynamic_cast<ActionObject*>(item);
        if (object && object->getName() == actionName) return object;
    }
    return nullptr;
}

ActionObject* ActionManager::playActionByName(const char* jsonName, const char* actionName) {
    return playActionByName(jsonName, actionName, nullptr);
}

ActionObject* ActionManager::playActionByName(const char* jsonName, const char* actionName, CCCallFunc* func) {
    ActionObject* object = getActionByName(jsonName, actionName);
    if (object) object->play(func);
    return object;
}

void ActionManager::releaseActions() {
    std::map<std::string, CCArray*> old;
    old.swap(m_actionDic);
    for (auto& entry : old) {
        if (entry.second) entry.second->release();
    }
}

}  // namespace engine
