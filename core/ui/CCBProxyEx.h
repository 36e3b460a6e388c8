#pragma once
// The owner a builder file is read with. It keeps the file's named nodes
// (member variables), turns the file's callbacks into calls of script
// handlers, keeps the handler objects it makes alive, gives scripts typed
// access to nodes, and copies and fixes up nodes. Main thread only.
//
// Roles for the reader: script owner (a fresh proxy for each nested file,
// on this proxy's Lua state; the reader gives that reference back when the
// nested read ends), selector resolver (every selector resolves to the
// proxy's menu, control or call-function callback), member-variable
// assigner (always accepted).
//
// Lifetimes: each handler object the proxy makes is recorded with what it
// is attached to (the key-pad dispatcher, an animation manager or a
// control, the latter two retained in the record). Dropping a handler
// object (releaseMembers, removeHandler, removeFunction,
// removeKeypadHandler, destruction) first detaches it: unregisters it from
// the key-pad, clears the manager's delegate when it is still this record's,
// removes the control's target for its events. Callbacks keep the proxy and
// the handler object they call alive for the call, so a handler may close
// the screen, releaseMembers() or handleSelector(0).
//
// The call-function callback gets the key frame's text object borrowed
// (the animation manager keeps it for every run): the text is copied, never
// released; null or non-text data is ignored.
#include <string>
#include <vector>

#include "engine/builder/CCBRoles.h"
#include "engine/scene/CCLayer.h"

struct lua_State;
class LuaEventHandler;

namespace engine {
class CCBAnimationManager;
class CCControl;
class CCDictionary;
class CCNode;
}  // namespace engine

// The animation-call listener: told the text of each callback key frame.
class CCBAnimationDelegate {
public:
    virtual ~CCBAnimationDelegate() = default;
    virtual void onCCBAnimationCall(const char* text) = 0;
};

class CCBProxyEx : public engine::CCLayer,
                   public engine::CCBScriptOwnerProtocol,
                   public engine::CCBSelectorResolver,
                   public engine::CCBMemberVariableAssigner {
public:
    ~CCBProxyEx() override;
    static CCBProxyEx* create();
    void initProxy(lua_State* L);
    lua_State* getLuaState() const { return m_state; }

    engine::CCNode* readCCBFromFile(const char* file);

    void releaseMembers();
    engine::CCDictionary* getMemberVariables() const { return m_members; }
    engine::CCNode* getNode(const char* name) const;
    std::string getMemberName(engine::CCNode* node) const;
    static const char* getNodeTypeName(engine::CCNode* node);
    // Pushes one value (the object as the type, or nil); returns 1.
    static int nodeToTypeForLua(lua_State* L, engine::CCObject* object, const char* typeName);
    // Takes over the handler (released when no node takes it).
    void setCallback(engine::CCNode* node, int handler);
    void dumpMemberVirables() const;
    // An edit box takes the handler as its script edit-box handler
    // ("began", "changed", "ended", "return" with the box); any other node
    // releases it. A member like the other handle* calls, which scripts make
    // on their proxy.
    void handleEditEvent(engine::CCNode* node, int handler);
    // Moves every child of `from` to `to`, in order, keeping z-order, tag,
    // actions and timers; the number moved. Nulls, the same node, and a
    // target inside the source (a cycle) move nothing (the last is logged).
    static int deliverChildren(engine::CCNode* from, engine::CCNode* to);

    LuaEventHandler* addHandler(int handler, bool multiTouches);
    LuaEventHandler* getHandler(int handler) const;
    LuaEventHandler* handleKeypad(int handler);
    LuaEventHandler* handleEvent(engine::CCBAnimationManager* manager, int handler);
    LuaEventHandler* handleEvent(engine::CCControl* control, int handler, bool multiTouches, unsigned int events);
    void removeHandler(engine::CCObject* handlerObject);
    void removeFunction(int handler);
    void removeKeypadHandler(int handler);
    void handleSelector(int handler);
    void setSelectorHandler(LuaEventHandler* handler);
    LuaEventHandler* getSelectorHandler() const { return m_selectorHandler; }
    void setAnimationCallListener(CCBAnimationDelegate* listener) { m_animationCallListener = listener; }
    CCBAnimationDelegate* getAnimationCallListener() const { return m_animationCallListener; }
    size_t handlerCount() const { return m_records.size(); }

    // Node operations (nulls are ignored).
    static void fixLabel(engine::CCNode* node, float scale, bool recursive, const char* fontName);
    static void fixParticle(engine::CCNode* node, float duration, float life, bool recursive);
    static void fixParticleWithHandler(engine::CCNode* node, LuaEventHandler* handler, bool recursive);
    static void duplicate(engine::CCNode* target, engine::CCNode* source);
    static engine::CCNode* copyNode(engine::CCNode* node);

    // ---- script-facing forms
    // create() on the calling script's state.
    static CCBProxyEx* createForScript(lua_State* L);
    // The object (its script object now typed as the name) when it is of
    // that class, else null.
    static engine::CCObject* nodeToTypeForScript(lua_State* L, engine::CCObject* object, const char* typeName);
    engine::CCObject* getNodeWithType(lua_State* L, const char* name, const char* typeName) const;
    void handleAnimationComplete(engine::CCBAnimationManager* manager, int handler) { handleEvent(manager, handler); }
    void handleControlEvent(engine::CCControl* control, int handler, bool multiTouches, unsigned int events) {
        handleEvent(control, handler, multiTouches, events);
    }

    // ---- reader roles
    engine::CCObject* createNew() override;
    engine::CallObjectFn onResolveCCBCCMenuItemSelector(engine::CCObject* target, const char* name) override;
    engine::ControlFn onResolveCCBCCControlSelector(engine::CCObject* target, const char* name) override;
    engine::CallNodeObjectFn onResolveCCBCCCallFuncSelector(engine::CCObject* target, const char* name) override;
    bool onAssignCCBMemberVariable(engine::CCObject* target, const char* name, engine::CCNode* node) override;
    using engine::CCBMemberVariableAssigner::onAssignCCBMemberVariable;

    // The callbacks selectors resolve to.
    void menuItemCallback(engine::CCObject* sender);
    void controlCallback(engine::CCObject* sender, unsigned int event);
    void callFuncCallback(engine::CCNode* node, engine::CCObject* data);

private:
    struct HandlerRecord;
    CCBProxyEx();
    HandlerRecord* recordFor(LuaEventHandler* handler);
    void dropRecord(size_t index);
    void dropAllRecords();

    lua_State* m_state = nullptr;
    engine::CCDictionary* m_members = nullptr;  // retained (it retains the nodes)
    std::vector<HandlerRecord*> m_records;      // each retains its handler object
    LuaEventHandler* m_selectorHandler = nullptr;  // retained
    CCBAnimationDelegate* m_animationCallListener = nullptr;
};
