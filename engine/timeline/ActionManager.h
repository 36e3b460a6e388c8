#pragma once
// The timeline action manager: one shared object whose table maps a
// layout's file name to the array of that layout's action objects.
//
// Keys: the part of the layout path after its last "/" or "\" (fileKey), so
// "ui/bag.json", "ui\bag.json" and "bag.json" name one entry; every
// operation that takes a file name cuts it the same way. Reading a layout's
// "animation" element (initWithDictionary, keys in FORMAT.md) builds one
// action object per element of "actionlist" (made by createActionObject())
// and replaces the entry of that name; the earlier array is released.
//
// Sharing: shareManager() creates the shared manager on first use;
// installSharedManager lets an extension put its own subclass in its place
// (the previous one, with its table, is released). purge() releases the
// shared manager and everything it holds; the director's purge does so too.
// Main thread only.
#include <rapidjson/fwd.h>

#include <map>
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class ActionObject;
class CCArray;
class CCCallFunc;

class ActionManager : public CCObject {
public:
    ActionManager() = default;
    ~ActionManager() override;

    static ActionManager* shareManager();
    // The shared manager, or null when none exists (creates nothing).
    static ActionManager* currentManager();
    static void purge();
    // What follows the last "/" or "\" of the path (the whole path without).
    static std::string fileKey(const std::string& path);

    // Builds the action objects of "actionlist" and stores them under the
    // file name; returns the new array (owned by the table), or null when the
    // element is not an object (the entry is left as it was, logged).
    virtual CCArray* initWithDictionary(const char* jsonName, const rapidjson::Value& dic, CCObject* root);

    // Null when the file or the animation is unknown.
    ActionObject* getActionByName(const char* jsonName, const char* actionName) const;
    // Plays the animation; returns it, or null when unknown.
    ActionObject* playActionByName(const char* jsonName, const char* actionName);
    ActionObject* playActionByName(const char* jsonName, const char* actionName, CCCallFunc* func);
    // The file's array, or null.
    CCArray* getActionObjects(const char* jsonName) const;
    // Releases every entry.
    void releaseActions();
    // Number of file entries (diagnostics and tests).
    size_t entryCount() const { return m_actionDic.size(); }

protected:
    virtual ActionObject* createActionObject();
    // Stores the array under the key (retained), releasing the earlier one.
    void setActionObjects(const std::string& key, CCArray* array);
    // Removes the key's entry; with `onlyIf`, only while the entry is that
    // array. Returns whether an entry went.
    bool removeActionObjects(const std::string& key, CCArray* onlyIf = nullptr);
    // Makes `manager` (retained) the shared manager.
    static void installSharedManager(ActionManager* manager);

private:
    std::map<std::string, CCArray*> m_actionDic;  // arrays retained
};

}  // namespace engine
