#pragma once
// The ui core's timeline action manager: the engine's shared timeline
// manager, made of the core's kind, whose table holds ActionObjectEx
// objects. getInstance() puts it in the engine's place (ActionManager::
// shareManager() then returns it too; an earlier plain manager and its
// entries are dropped), so the layout reader, scripts and layers share one
// table. purgeActionManagerEx() releases it (application teardown); the
// director's purge does too.
//
// Keys: what follows the last "/" or "\" of the layout path, for every
// operation here as for the layer that looks its animations up.
//
// Layers that read a layout and keep its animations (the one-owner rule):
//   1. right after the read, take the file's array (getActionArray) and keep
//      a reference to it: the read made it, its objects' root is the
//      layer's root;
//   2. play, add and clear frame callbacks through that array
//      (findInArray), not through the latest entry of the file name;
//   3. on destruction stop its objects silently (stopArraySilently: no
//      status reaches the dying layer, and its frame callbacks are
//      forgotten, so nothing can call it later), release the array, and
//      removeActionByName(file, array): the entry goes only while it is
//      still that array, so a newer read of the same layout keeps its own.
// Script lookups (getActionObjectExByName, playActionByName) use the
// latest read of the file name. Main thread only.
#include <rapidjson/fwd.h>

#include "core/ui/ActionObjectEx.h"
#include "engine/timeline/ActionManager.h"

namespace engine {
class CCArray;
}

class ActionManagerEx : public engine::ActionManager {
public:
    static ActionManagerEx* getInstance();
    static void purgeActionManagerEx();

    // Null when the file or the animation is unknown.
    ActionObjectEx* getActionObjectExByName(const char* fileName, const char* animationName) const;
    using engine::ActionManager::playActionByName;
    // Plays with the status callback; nothing when the animation is unknown.
    void playActionByName(const char* fileName, const char* animationName, engine::CCObject* target,
                          ActionObjectEx::StatusFn callback);
    // Removes the file's entry, releasing its action objects.
    void removeActionByName(const char* fileName);
    // Removes it only while the entry is `onlyIf`; true when it went.
    bool removeActionByName(const char* fileName, engine::CCArray* onlyIf);
    // The file's array of action objects (the latest read), or null.
    engine::CCArray* getActionArray(const char* fileName) const { return getActionObjects(fileName); }

    // The animation of that name in an array, or null.
    static ActionObjectEx* findInArray(engine::CCArray* array, const char* animationName);
    // stopSilently() on every action object of the array.
    static void stopArraySilently(engine::CCArray* array);

protected:
    ActionManagerEx() = default;
    engine::ActionObject* createActionObject() override;
};
