#pragma once
// A layer that forwards engine delegate callbacks to one script function. It
// serves as table-view data source and delegate, scroll-view delegate, key-pad
// delegate and builder-animation delegate; each callback becomes a call of the
// handler with the arguments listed at the operation.
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/extension/CCTableView.h"
#include "engine/scene/CCLayer.h"

struct lua_State;

namespace engine {
class CCTableViewCell;
}

class LuaEventHandler : public engine::CCLayer,
                        public engine::CCTableViewDataSource,
                        public engine::CCTableViewDelegate {
public:
    // Autoreleased; bound to the given state (the current engine's when null).
    static LuaEventHandler* create(lua_State* L = nullptr);
    // As create, then handle(handler, false, 0, false).
    static LuaEventHandler* createAppHandler(lua_State* L, int handler);
    // The script-facing form: a handler of 0 raises the Lua error
    // "unlocked references are obsolete" into the calling script.
    static LuaEventHandler* createAppHandlerForScript(lua_State* L, int handler);
    ~LuaEventHandler() override;

    // Stores the handler (releasing a different one held before) and pins its
    // function in the Lua registry for the life of this object. A handler of 0
    // from native code is "no handler" and is logged; scripts calling through
    // the binding get the Lua error "unlocked references are obsolete".
    LuaEventHandler* handle(int handler, bool multiTouches = false, int priority = 0, bool swallow = false);
    // Remembers the animation manager and serves it as its delegate.
    LuaEventHandler* handle(engine::CCObject* animationManager, int handler);

    int getHandler() const { return m_handler; }
    void setTypename(const char* typeName) { m_typeName = typeName ? typeName : ""; }
    const std::string& getTypename() const { return m_typeName; }
    bool isMultiTouches() const { return m_multiTouches; }
    int getPriority() const { return m_priority; }
    bool isSwallow() const { return m_swallow; }
    engine::CCObject* getAnimationManager() const { return m_animationManager; }
    void setVisibleRect(const engine::CCRect& rect) { m_visibleRect = rect; }
    const engine::CCRect& getVisibleRect() const { return m_visibleRect; }
    void setDefaultCellSize(const engine::CCSize& size) { m_defaultCellSize = size; }

    // Calls the handler with numArgs arguments already pushed (no clean).
    void executeHandler(int numArgs);
    // Runs script text (protected); the stack keeps its height.
    void runString(const char* text);
    lua_State* defaultState() const { return m_state; }

    void pushInt(int value);
    void pushFloat(float value);
    void pushBoolean(bool value);
    void pushString(const char* value);
    void pushCCObject(engine::CCObject* object, const char* typeName);
    void pushNil();
    // wantResult: runLuaFunction(handler, numArgs, true); otherwise the
    // handler runs without the clean and 0 is returned.
    int runFunctionHandler(int handler, int numArgs, bool wantResult);

    // Table-view data source.
    unsigned int numberOfCellsInTableView(engine::CCObject* table);
    engine::CCSize tableCellSizeForIndex(engine::CCObject* table, unsigned int idx);
    engine::CCTableViewCell* tableCellAtIndex(engine::CCObject* table, unsigned int idx,
                                              engine::CCTableViewCell* reusable);
    // Table-view delegate.
    void tableCellTouched(engine::CCObject* table, engine::CCTableViewCell* cell, engine::CCObject* touch);
    void tableCellTouchBegan(engine::CCObject* table, engine::CCTableViewCell* cell, engine::CCObject* touch);
    void tableCellTouchEnded(engine::CCObject* table, engine::CCTableViewCell* cell, engine::CCObject* touch);
    void tableCellHighlight(engine::CCObject* table, engine::CCTableViewCell* cell);
    void tableCellUnhighlight(engine::CCObject* table, engine::CCTableViewCell* cell);
    void tableCellWillRecycle(engine::CCObject* table, engine::CCTableViewCell* cell);
    // Scroll-view delegate.
    void scrollViewDidScroll(engine::CCObject* view);
    void scrollViewDidZoom(engine::CCObject* view);

    // The engine's table-view roles, served by the operations above (the
    // table view offers its reusable cell; its own taps carry no touch).
    unsigned int numberOfCellsInTableView(engine::CCTableView* table) override;
    engine::CCSize tableCellSizeForIndex(engine::CCTableView* table, unsigned int idx) override;
    engine::CCTableViewCell* tableCellAtIndex(engine::CCTableView* table, unsigned int idx) override;
    void tableCellTouched(engine::CCTableView* table, engine::CCTableViewCell* cell) override;
    void tableCellHighlight(engine::CCTableView* table, engine::CCTableViewCell* cell) override;
    void tableCellUnhighlight(engine::CCTableView* table, engine::CCTableViewCell* cell) override;
    void tableCellWillRecycle(engine::CCTableView* table, engine::CCTableViewCell* cell) override;
    void scrollViewDidScroll(engine::CCScrollView* view) override;
    void scrollViewDidZoom(engine::CCScrollView* view) override;
    // Key-pad delegate.
    void keyBackClicked();
    void keyMenuClicked();
    // Application state (kLuaEventAppEnterBackground / kLuaEventAppEnterForeground).
    void appStateChanged(int state);
    // Builder animation manager delegate.
    void completedAnimationSequenceNamed(engine::CCObject* manager, const char* name);
    // Control, menu/callback action and named-call targets.
    void controlAction(engine::CCObject* sender, unsigned int controlEvent);
    void menuAction(engine::CCObject* sender);
    void namedCall(const char* name);

    // A hook that gives a cell of the extended cell type this handler's
    // visible rectangle (installed by the builder-layer code that owns that type).
    typedef void (*ExtendedCellHook)(engine::CCObject* cell, const engine::CCRect& visibleRect);
    static void setExtendedCellHook(ExtendedCellHook hook);

private:
    LuaEventHandler() = default;
    void unpin();
    void cellEvent(const char* name, engine::CCObject* table, engine::CCTableViewCell* cell,
                   engine::CCObject* touch, bool touchSlot);
    lua_State* state() const;

    lua_State* m_state = nullptr;
    int m_handler = 0;
    int m_pinnedRef = -2;  // LUA_NOREF
    bool m_multiTouches = false;
    int m_priority = 0;
    bool m_swallow = false;
    std::string m_typeName;
    engine::CCObject* m_animationManager = nullptr;  // not retained: it owns its delegate
    engine::CCRect m_visibleRect;
    engine::CCSize m_defaultCellSize;
};
