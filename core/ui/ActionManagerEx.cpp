/*
 * Keeps one manager of this kind in the engine's shared slot and serves lookup, play and removal
 * from the table it inherits. The createActionObject() override supplies ActionObjectEx objects,
 * yet lookups still check the kind with a cast and give null for anything else. The two static
 * array helpers work on an array the caller kept, whatever entry the table holds by then.
 */
#include "core/ui/ActionManagerEx.h"

#include <string>
#include <vector>

#include "engine/base/CCArray.h"

using namespace engine;

ActionManagerEx* ActionManagerEx::getInstance() {
    // The cast gives null both for an empty slot and for a plain manager, so either case goes on
    // to install a new one.
    ActionManagerEx* manager = dynamic_cast<ActionManagerEx*>(ActionManager::currentManager());
    if (manager) return manager;
    manager = new ActionManagerEx();
    installSharedManager(manager);
    manager->release();  // the shared slot holds it
    return manager;
}

void ActionManagerEx::purgeActionManagerEx() {
    if (dynamic_cast<ActionManagerEx*>(ActionManager::currentManager())) ActionManager::purge();
}

ActionObject* ActionManagerEx::createActionObject() { return ActionObjectEx::create(); }

ActionObjectEx* ActionManagerEx::findInArray(CCArray* array, const char* animationName) {
    if (!array || !animationName) return nullptr;
    for (CCObject* item : *array) {
        ActionObjectEx* object = dynamic_cast<ActionObjectEx*>(item);
        if (object && object->getName() == animationName) return object;
    }
    return nullptr;
}

void ActionManagerEx::stopArraySilently(CCArray* array) {
    if (!array) return;
    array->retain();
    // The objects are collected and retained before the first stop, so a change to the array
    // during the stops can neither break the iteration nor free an object still waiting its turn.
    std::vector<ActionObjectEx*> objects;
    for (CCObject* item : *array) {
        if (ActionObjectEx* object = dynamic_cast<ActionObjectEx*>(item)) {
            object->retain();
            objects.push_back(object);
        }
    }
    for (ActionObjectEx* object : objects) {
        object->stopSilently();
        object->release();
    }
    array->release();
}

ActionObjectEx* ActionManagerEx::getActionObjectExByName(const char* fileName, const char* animationName) const {
    return dynamic_cast<ActionObjectEx*>(getActionByName(fileName, animationName));
}

void ActionManagerEx::playActionByName(const char* fileName, const char* animationName, CCObject* target,
                                       ActionObjectEx::StatusFn callback) {
    if (ActionObjectEx* object = getActionObjectExByName(fileName, animationName)) object->play(target, callback);
}

void ActionManagerEx::removeActionByName(const char* fileName) {
    removeActionObjects(fileKey(fileName ? fileName : ""));
}

bool ActionManagerEx::removeActionByName(const char* fileName, CCArray* onlyIf) {
    if (!onlyIf) return false;
    return removeActionObjects(fileKey(fileName ? fileName : ""), onlyIf);
}
