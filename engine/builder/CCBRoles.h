#pragma once
// The roles a builder-file reader talks to (implemented by the reader's
// owner, by nodes, or by the code that drives the reader).
//
// Member-variable assigner: told of each node a file binds to a name, with
// the binding's target (the owner or the document root); true when taken.
// The text-object form hands the name as a CCString and by default calls
// the text form. The same role takes custom properties, with typed values.
//
// Selector resolver: turns a selector name of a menu item, a control or a
// callback key frame into a member operation of the target; null when it
// does not know the name.
//
// Script owner: an owner that makes a fresh owner for each nested file.
// createNew returns a new object with one reference; the reader takes that
// reference over and releases it when the nested read ends.
//
// Node-loaded listener: told when a node and all its children are loaded.
// Animation-manager delegate: told when a sequence completes.
#include "engine/base/CCObject.h"

namespace engine {

class CCBAnimationManager;
class CCBValue;
class CCNode;
class CCNodeLoader;
class CCString;

// A callback key frame's call: the document root and the key frame's text.
// The text object is borrowed: the manager keeps it for every run.
typedef void (CCObject::*CallNodeObjectFn)(CCNode* node, CCObject* data);
#define VORN_CALL_NODE_OBJECT(fn) static_cast<engine::CallNodeObjectFn>(&fn)

class CCBMemberVariableAssigner {
public:
    virtual ~CCBMemberVariableAssigner() = default;
    virtual bool onAssignCCBMemberVariable(CCObject* target, const char* name, CCNode* node) = 0;
    virtual bool onAssignCCBMemberVariable(CCObject* target, CCString* name, CCNode* node);
    virtual bool onAssignCCBCustomProperty(CCObject* target, const char* name, CCBValue* value) {
        (void)target, (void)name, (void)value;
        return false;
    }
};

class CCBSelectorResolver {
public:
    virtual ~CCBSelectorResolver() = default;
    virtual CallObjectFn onResolveCCBCCMenuItemSelector(CCObject* target, const char* name) = 0;
    virtual ControlFn onResolveCCBCCControlSelector(CCObject* target, const char* name) = 0;
    virtual CallNodeObjectFn onResolveCCBCCCallFuncSelector(CCObject* target, const char* name) {
        (void)target, (void)name;
        return nullptr;
    }
};

class CCBScriptOwnerProtocol {
public:
    virtual ~CCBScriptOwnerProtocol() = default;
    virtual CCObject* createNew() = 0;
};

class CCNodeLoaderListener {
public:
    virtual ~CCNodeLoaderListener() = default;
    virtual void onNodeLoaded(CCNode* node, CCNodeLoader* loader) = 0;
};

class CCBAnimationManagerDelegate {
public:
    virtual ~CCBAnimationManagerDelegate() = default;
    virtual void completedAnimationSequenceNamed(const char* name) = 0;
};

}  // namespace engine
