/*
 * Turns table-view, scroll-view, key, application-state and action callbacks into calls of one Lua
 * function. A callback checks for a handler and a Lua stack, keeps this object alive, pushes its
 * arguments in a fixed order and runs the handler. The data-source calls also read a result and
 * have a fallback when none is usable. The engine's typed overrides pass into the same operations.
 * The object owns the handler id and pins the function in the Lua registry, giving up both when
 * the handler changes or the object dies.
 */
#include "core/script/LuaEventHandler.h"

#include <lua.hpp>
#include <tolua++.h>

#include "core/script/ScriptBridge.h"
#include "engine/base/CCLog.h"
#include "engine/extension/CCTableViewCell.h"
#include "engine/script/LuaStack.h"

using engine::CCObject;
using engine::CCTableViewCell;

namespace {
// One hook for the whole process, shared by all handlers; null means that extended cells are
// returned without the call.
LuaEventHandler::ExtendedCellHook g_extendedCellHook = nullptr;

// Keeps this object alive until the end of the frame while script code runs
// (a script may drop the last reference to it from inside the call).
struct KeepAlive {
    explicit KeepAlive(CCObject* o) : object(o) { object->retain(); }
    ~KeepAlive() { object->autorelease(); }
    CCObject* object;
};

// tolua++ type checks push values while they work: give them an absolute index.
bool topIsType(lua_State* L, const char* typeName) {
    tolua_Error err;
    int top = lua_gettop(L);
    // tolua++ accepts nil as any user type, so the pointer test is what turns a nil result away.
    return tolua_isusertype(L, top, typeName, 0, &err) && tolua_tousertype(L, top, nullptr) != nullptr;
}
}  // namespace

void LuaEventHandler::setExtendedCellHook(ExtendedCellHook hook) { g_extendedCellHook = hook; }

LuaEventHandler* LuaEventHandler::create(lua_State* L) {
    LuaEventHandler* h = new LuaEventHandler();
    if (!h->init()) {
        h->release();
        return nullptr;
    }
    h->m_state = L ? L : luaStateForEngine();
    h->autorelease();
    return h;
}

LuaEventHandler* LuaEventHandler::createAppHandler(lua_State* L, int handler) {
    LuaEventHandler* h = create(L);
    if (h) h->handle(handler, false, 0, false);
    return h;
}

LuaEventHandler* LuaEventHandler::createAppHandlerForScript(lua_State* L, int handler) {
    // Raised before anything is created, so nothing is left behind.
    if (handler == 0) luaL_error(L, "unlocked references are obsolete");
    // luaL_error jumps out and does not return, so a handler of 0 never gets here.
    return createAppHandler(L, handler);
}

LuaEventHandler::~LuaEventHandler() {
    // The animation manager keeps a raw delegate pointer; once the builder
    // animation manager exists it is told here that its delegate is gone.
    m_animationManager = nullptr;
    unpin();
    removeScriptHandler(m_handler);
    m_handler = 0;
}

lua_State* LuaEventHandler::state() const { return m_state ? m_state : luaStateForEngine(); }

void LuaEventHandler::unpin() {
    // Neither value names a registry slot, so there is nothing to free.
    if (m_pinnedRef != LUA_NOREF && m_pinnedRef != LUA_REFNIL) {
        if (lua_State* L = state()) luaL_unref(L, LUA_REGISTRYINDEX, m_pinnedRef);
    }
    // Makes a second unpin do nothing and lets handle pin the next function, since it pins only
    // when this is LUA_NOREF.
    m_pinnedRef = LUA_NOREF;
}

LuaEventHandler* LuaEventHandler::handle(int handler, bool multiTouches, int priority, bool swallow) {
    // Passing the same id again keeps both the id and its pin and updates only the settings. Going
    // from 5 to 7 frees the pin of 5 and releases id 5 before 7 is stored.
    if (handler != m_handler) {
        unpin();
        removeScriptHandler(m_handler);
    }
    m_handler = handler;
    m_multiTouches = multiTouches;
    m_priority = priority;
    m_swallow = swallow;
    // By now the old handler has been released and m_handler is 0, so later callbacks return early
    // or answer with their defaults.
    if (handler == 0) {
        engine::log("[c++][LuaEventHandler] handle: no handler given");
        return this;
    }
    // Pin the handler's own function (never whatever the caller left on top).
    lua_State* L = state();
    // luaL_ref pops the function that pushLuaFunction pushed, so the stack keeps its height.
    if (L && m_pinnedRef == LUA_NOREF && pushLuaFunction(handler)) m_pinnedRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return this;
}

LuaEventHandler* LuaEventHandler::handle(CCObject* animationManager, int handler) {
    // A handler of 0 or less leaves the present handler in place; only the manager changes.
    if (handler > 0) handle(handler, false, 0, false);
    m_animationManager = animationManager;
    return this;
}

void LuaEventHandler::executeHandler(int numArgs) {
    // The arguments must already be on the current engine's stack, first argument first. That is
    // where pushInt and its siblings put them, even if m_state is another state.
    if (engine::LuaStack* stack = currentLuaStack()) stack->executeFunctionByHandler(m_handler, numArgs);
}

void LuaEventHandler::runString(const char* text) {
    lua_State* L = state();
    if (!L || !text) return;
    int top = lua_gettop(L);
    engine::LuaStack* stack = currentLuaStack();
    // The current stack can run and report only what lies on its own state; text loaded into
    // another state gets a plain lua_pcall and a log line.
    bool ours = stack && stack->getLuaState() == L;
    // Errors go through the stack's one error path when this is its state.
    if (luaL_loadstring(L, text) == 0) {
        if (ours) stack->callFunction(0, LUA_MULTRET);
        else if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) engine::log("[LUA ERROR] %s", lua_tostring(L, -1));
    } else if (ours) {
        stack->reportError(lua_tostring(L, -1));
    } else {
        engine::log("[LUA ERROR] %s", lua_tostring(L, -1));
    }
    // Removes any results of the text as well as an error message.
    lua_settop(L, top);
}

void LuaEventHandler::pushInt(int value) { if (auto* s = currentLuaStack()) s->pushInt(value); }
void LuaEventHandler::pushFloat(float value) { if (auto* s = currentLuaStack()) s->pushFloat(value); }
void LuaEventHandler::pushBoolean(bool value) { if (auto* s = currentLuaStack()) s->pushBoolean(value); }
void LuaEventHandler::pushString(const char* value) { if (auto* s = currentLuaStack()) s->pushString(value); }
void LuaEventHandler::pushCCObject(CCObject* object, const char* typeName) {
    if (auto* s = currentLuaStack()) s->pushObject(object, typeName);
}
void LuaEventHandler::pushNil() { if (auto* s = currentLuaStack()) s->pushNil(); }

int LuaEventHandler::runFunctionHandler(int handler, int numArgs, bool wantResult) {
    // With a result wanted, the handler's value comes back as an integer; a failed call gives 0,
    // the same as a script that returned 0.
    if (wantResult) return runLuaFunction(handler, numArgs, true);
    if (engine::LuaStack* s = currentLuaStack()) s->executeFunctionByHandler(handler, numArgs);
    return 0;
}

unsigned int LuaEventHandler::numberOfCellsInTableView(CCObject* table) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return 0;
    KeepAlive keep(this);
    s->pushString("numberOfCells");
    s->pushObject(table, "CCTableView");
    int count = runLuaFunction(m_handler, 2, true);
    // A negative count would become a huge unsigned one in the table view.
    return count < 0 ? 0u : static_cast<unsigned int>(count);
}

engine::CCSize LuaEventHandler::tableCellSizeForIndex(CCObject* table, unsigned int idx) {
    engine::LuaStack* s = currentLuaStack();
    // The default size also answers a failed call or a result that is not a CCSize.
    if (!m_handler || !s) return m_defaultCellSize;
    KeepAlive keep(this);
    s->pushString("cellSize");
    s->pushObject(table, "CCTableView");
    s->pushInt(static_cast<int>(idx));
    engine::CCSize size = m_defaultCellSize;
    // Only a successful call leaves a result to read and pop.
    if (runLuaFunction(m_handler, 3, false) == 1) {
        lua_State* L = s->getLuaState();
        // The size is copied before the pop, because the Lua object holding it may be collected
        // once it is off the stack.
        if (topIsType(L, "CCSize")) size = *static_cast<engine::CCSize*>(tolua_tousertype(L, lua_gettop(L), nullptr));
        finishRunLuaFunction(L);
    }
    return size;
}

CCTableViewCell* LuaEventHandler::tableCellAtIndex(CCObject* table, unsigned int idx, CCTableViewCell* reusable) {
    engine::LuaStack* s = currentLuaStack();
    CCTableViewCell* cell = nullptr;
    if (m_handler && s) {
        KeepAlive keep(this);
        s->pushString("cellAtIndex");
        s->pushObject(table, "CCTableView");
        s->pushInt(static_cast<int>(idx));
        // The script may refill this cell and return it, or return another; it is null when the
        // table had none to offer.
        s->pushObject(reusable, "CCTableViewCell");
        if (runLuaFunction(m_handler, 4, false) == 1) {
            lua_State* L = s->getLuaState();
            // The extended type is tested first: a cell that also passes as a CCTableViewCell
            // would otherwise take the plain branch and miss the hook.
            if (topIsType(L, "CCTableViewCellEx")) {
                cell = static_cast<CCTableViewCell*>(tolua_tousertype(L, lua_gettop(L), nullptr));
                if (g_extendedCellHook) g_extendedCellHook(cell, m_visibleRect);
            } else if (topIsType(L, "CCTableViewCell")) {
                cell = static_cast<CCTableViewCell*>(tolua_tousertype(L, lua_gettop(L), nullptr));
            }
            finishRunLuaFunction(L);
        }
    }
    if (!cell) {
        // The table view cannot take "no cell": give it the offered cell or an empty one.
        static bool logged = false;
        // The flag is static, so the message appears once per process and not once per handler or
        // cell.
        if (!logged) {
            engine::log("[c++][LuaEventHandler] cellAtIndex gave no cell; using an empty one");
            logged = true;
        }
        cell = reusable ? reusable : CCTableViewCell::create();
    }
    return cell;
}

void LuaEventHandler::cellEvent(const char* name, CCObject* table, CCTableViewCell* cell, CCObject* touch,
                                bool touchSlot) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushString(name);
    s->pushObject(table, "CCTableView");
    s->pushObject(cell, "CCTableViewCell");
    // The handler gets four arguments in either case, with nil in the last place for events that
    // have no touch. Highlight, for example, arrives as "cellHighlight", table, cell, nil.
    if (touchSlot) s->pushObject(touch, "CCTouch");
    else s->pushNil();
    // The result is asked for as an integer and ignored, which leaves nothing on the stack for
    // finishRunLuaFunction to pop.
    runLuaFunction(m_handler, 4, true);
}

void LuaEventHandler::tableCellTouched(CCObject* t, CCTableViewCell* c, CCObject* touch) { cellEvent("cellTouched", t, c, touch, true); }
void LuaEventHandler::tableCellTouchBegan(CCObject* t, CCTableViewCell* c, CCObject* touch) { cellEvent("cellTouchBegan", t, c, touch, true); }
void LuaEventHandler::tableCellTouchEnded(CCObject* t, CCTableViewCell* c, CCObject* touch) { cellEvent("cellTouchEnded", t, c, touch, true); }
void LuaEventHandler::tableCellHighlight(CCObject* t, CCTableViewCell* c) { cellEvent("cellHighlight", t, c, nullptr, false); }
void LuaEventHandler::tableCellUnhighlight(CCObject* t, CCTableViewCell* c) { cellEvent("cellUnhighlight", t, c, nullptr, false); }
void LuaEventHandler::tableCellWillRecycle(CCObject* t, CCTableViewCell* c) { cellEvent("cellWillRecycle", t, c, nullptr, false); }

void LuaEventHandler::scrollViewDidScroll(CCObject* view) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushString("scroll");
    s->pushObject(view, "CCScrollView");
    runLuaFunction(m_handler, 2, true);
}

void LuaEventHandler::scrollViewDidZoom(CCObject* view) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushString("zoom");
    s->pushObject(view, "CCScrollView");
    runLuaFunction(m_handler, 2, true);
}

unsigned int LuaEventHandler::numberOfCellsInTableView(engine::CCTableView* table) {
    // The cast picks the CCObject overload; without it this override would call itself without
    // end. The other typed overrides rely on the same cast.
    return numberOfCellsInTableView(static_cast<CCObject*>(table));
}
engine::CCSize LuaEventHandler::tableCellSizeForIndex(engine::CCTableView* table, unsigned int idx) {
    return tableCellSizeForIndex(static_cast<CCObject*>(table), idx);
}
CCTableViewCell* LuaEventHandler::tableCellAtIndex(engine::CCTableView* table, unsigned int idx) {
    // The engine's call brings no reusable cell, so one is taken from the table's queue here and
    // offered to the script.
    return tableCellAtIndex(static_cast<CCObject*>(table), idx, table ? table->dequeueCell() : nullptr);
}
void LuaEventHandler::tableCellTouched(engine::CCTableView* table, CCTableViewCell* cell) {
    // The engine reports a tap without a touch, so a null touch is passed on to the "cellTouched"
    // call.
    tableCellTouched(static_cast<CCObject*>(table), cell, nullptr);
}
void LuaEventHandler::tableCellHighlight(engine::CCTableView* table, CCTableViewCell* cell) {
    tableCellHighlight(static_cast<CCObject*>(table), cell);
}
void LuaEventHandler::tableCellUnhighlight(engine::CCTableView* table, CCTableViewCell* cell) {
    tableCellUnhighlight(static_cast<CCObject*>(table), cell);
}
void LuaEventHandler::tableCellWillRecycle(engine::CCTableView* table, CCTableViewCell* cell) {
    tableCellWillRecycle(static_cast<CCObject*>(table), cell);
}
void LuaEventHandler::scrollViewDidScroll(engine::CCScrollView* view) { scrollViewDidScroll(static_cast<CCObject*>(view)); }
void LuaEventHandler::scrollViewDidZoom(engine::CCScrollView* view) { scrollViewDidZoom(static_cast<CCObject*>(view)); }

// Key presses share the application-state path: the handler gets a single number, 0 for back and 1
// for menu.
void LuaEventHandler::keyBackClicked() { appStateChanged(0); }
void LuaEventHandler::keyMenuClicked() { appStateChanged(1); }

void LuaEventHandler::appStateChanged(int state) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushInt(state);
    s->executeFunctionByHandler(m_handler, 1);
}

void LuaEventHandler::completedAnimationSequenceNamed(CCObject* manager, const char* name) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushObject(manager, "CCBAnimationManager");
    s->pushString(name ? name : "");
    // The handler object itself comes last, after the manager and the sequence name, so the script
    // can reach it from inside the call.
    s->pushObject(this, "LuaEventHandler");
    s->executeFunctionByHandler(m_handler, 3);
}

void LuaEventHandler::controlAction(CCObject* sender, unsigned int controlEvent) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    // The type name decides which script type the sender appears as; setTypename must have been
    // called beforehand for anything but CCControl.
    s->pushObject(sender, m_typeName.empty() ? "CCControl" : m_typeName.c_str());
    s->pushInt(static_cast<int>(controlEvent));
    s->executeFunctionByHandler(m_handler, 2);
}

void LuaEventHandler::menuAction(CCObject* sender) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    s->pushObject(sender, "CCObject");
    s->executeFunctionByHandler(m_handler, 1);
}

void LuaEventHandler::namedCall(const char* name) {
    engine::LuaStack* s = currentLuaStack();
    if (!m_handler || !s) return;
    KeepAlive keep(this);
    // A null name reaches the script as an empty string, so the handler still gets one string
    // argument.
    s->pushString(name ? name : "");
    s->executeFunctionByHandler(m_handler, 1);
}
