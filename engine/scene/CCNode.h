#pragma once
// The scene-graph node: a tree of retained children with a 2D transform,
// the running lifecycle, script node events and scheduling.
//
// Children are ordered by z order, then by order of arrival: a process-wide
// stamp taken when a child is added or reordered. The arrival counter only
// grows (it is never reset, so a later child never sorts below an earlier
// one of the same z order); node kinds that place children themselves take
// the next stamp with takeOrderOfArrival(). It is separate from the draw
// order of a visit (drawCount()). The order is restored lazily, before a
// visit and by sortAllChildren(); getChildren() returns the children as
// they are stored and does not sort (call sortAllChildren() first for the
// drawing order). sortAllChildren() is virtual so that containers can run
// their layout there.
//
// Lifecycle: a node runs while it is in a running tree. onEnter and
// onEnterTransitionDidFinish, onExitTransitionDidStart and onExit, and
// cleanup each handle this node first, then its children. Each sends its
// event ("enter", "enterTransitionFinish", "exitTransitionStart", "exit",
// "cleanup") to the node's script handler. A node's schedules are paused
// while it does not run: onEnter resumes them, onExit pauses them, and
// anything scheduled on a node that does not run starts paused.
//
// Touches: a node takes touches while it runs with touches enabled. Its
// registerWithTouchDispatcher (on enter, and when enabled while running)
// registers it with the director's touch dispatcher: one-by-one mode (the
// node default) as a targeted delegate with its priority and swallow flag,
// all-at-once mode as a standard delegate with its priority; on exit (or
// when disabled) it unregisters. A priority change while registered takes
// effect at once and keeps claimed touches; a mode or swallow change
// re-registers. The touch callbacks serve the node's script touch handler:
// one-by-one it is called with (event, x, y), event "began", "moved",
// "ended" or "cancelled", x and y the touch location in world coordinates,
// and its true result for "began" claims the touch; all-at-once it is called
// with (event, {x1, y1, id1, x2, y2, id2, ...}). Without a handler a node
// claims nothing.
//
// Transforms: the anchor point is a fraction of the content size; position,
// rotation (degrees, clockwise) and scale apply around it. With
// ignoreAnchorPointForPosition the position places the content's lower-left
// corner instead of the anchor.
#include <cstdint>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/director/CCTouchDelegate.h"

namespace engine {

struct ScriptArg;
class CCAction;
class CCActionManager;
class CCCamera;
class CCComponent;
class CCGLProgram;
class CCGridBase;
class CCScheduler;

enum { kCCNodeTagInvalid = -1 };

class CCNode : public CCObject, public CCTouchDelegate {
public:
    CCNode();
    ~CCNode() override;

    // Autoreleased; null (after releasing it) when init() fails.
    static CCNode* create();
    virtual bool init();

    // ---- tree
    // Retains the child. Refused (logged) for a null child, for this node and
    // for a child that has a parent. A child added to a running node enters.
    virtual void addChild(CCNode* child);
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    // A running child gets onExitTransitionDidStart and onExit, then (with
    // cleanup) cleanup(), then it is unlinked and released.
    virtual void removeChild(CCNode* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    CCNode* getChildByTag(int tag) const;
    const std::vector<CCNode*>& getChildren() const { return m_children; }
    unsigned int getChildrenCount() const { return static_cast<unsigned int>(m_children.size()); }
    CCNode* getParent() const { return m_parent; }
    // Sets the parent pointer only (the tree operations do the rest).
    void setParent(CCNode* parent) { m_parent = parent; }
    virtual void reorderChild(CCNode* child, int zOrder);
    // Restores the z order / arrival order when it is out of date.
    virtual void sortAllChildren();
    int getZOrder() const { return m_zOrder; }
    // Through the parent's reorderChild when there is a parent.
    void setZOrder(int zOrder);
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    uint64_t getOrderOfArrival() const { return m_orderOfArrival; }
    // Stamps this node as the latest arrival among its siblings of the same
    // z order (the parent re-sorts before its next visit).
    void setOrderOfArrival(uint64_t order);

    // The stamp the next arrival gets (the counter only grows).
    static uint64_t globalOrderOfArrival();
    // Takes the next arrival stamp.
    static uint64_t takeOrderOfArrival();

    // ---- geometry
    virtual void setPosition(const CCPoint& position);
    void setPosition(float x, float y) { setPosition(CCPoint(x, y)); }
    const CCPoint& getPosition() const { return m_position; }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    void setPositionX(float x) { setPosition(CCPoint(x, m_position.y)); }
    void setPositionY(float y) { setPosition(CCPoint(m_position.x, y)); }
    virtual void setAnchorPoint(const CCPoint& anchor);
    const CCPoint& getAnchorPoint() const { return m_anchorPoint; }
    const CCPoint& getAnchorPointInPoints() const { return m_anchorPointInPoints; }
    virtual void ignoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    virtual void setContentSize(const CCSize& size);
    const CCSize& getContentSize() const { return m_contentSize; }
    virtual void setScale(float scale);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale (the two are equal after setScale).
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    virtual void setVertexZ(float z) { m_vertexZ = z; }
    float getVertexZ() const { return m_vertexZ; }
    virtual void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }

    Transform2D nodeToParentTransform() const;
    Transform2D parentToNodeTransform() const;
    Transform2D nodeToWorldTransform() const;
    Transform2D worldToNodeTransform() const;
    CCPoint convertToNodeSpace(const CCPoint& worldPoint) const;
    CCPoint convertToWorldSpace(const CCPoint& nodePoint) const;
    // Relative to the anchor point instead of the lower-left corner.
    CCPoint convertToNodeSpaceAR(const CCPoint& worldPoint) const;
    CCPoint convertToWorldSpaceAR(const CCPoint& nodePoint) const;
    // The content rectangle in the parent's space.
    CCRect boundingBox() const;
    // Whether a world point falls inside the content rectangle (edges
    // included); the usual test of a touch delegate.
    virtual bool hitTest(const CCPoint& worldPoint) const;
    // Union of this node's box and its visible descendants' boxes, in world
    // space or (world false) in the parent's space. Nodes without content
    // (zero width and height) add nothing; when nothing adds, the result is
    // a zero-size rectangle at the node's origin.
    virtual CCRect getCascadeBoundingBox(bool world = true);

    // ---- user object (retained)
    void setUserObject(CCObject* object) { setRetained(m_userObject, object); }
    CCObject* getUserObject() const { return m_userObject; }

    // ---- lifecycle
    bool isRunning() const { return m_running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops the actions, unschedules everything of this node and sends
    // "cleanup", recursively.
    virtual void cleanup();

    // The node owns its handler and releases it through the script engine.
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();
    int getScriptHandler() const { return m_scriptHandler; }

    // ---- rendering
    // Skips invisible nodes; sorts the children; inside this node's
    // transform: the grid's beforeDraw (active grid), the children with
    // z < 0, draw(), the other children, the grid's afterDraw.
    virtual void visit();
    virtual void draw() {}
    // The software transform stack: the world transform of the node being
    // visited (identity outside visits). Nodes that visit in their own way
    // push and pop around their children.
    static const Transform2D& currentTransform();
    static void pushTransform(const Transform2D& worldTransform);
    static void popTransform();
    // Nodes drawn by visits so far (the draw-order counter of visits; it
    // has nothing to do with the arrival order of children).
    static unsigned long drawCount();
    static void resetDrawCount();
    // The program the node draws with (retained; null for the kind's
    // default) and its GL server state flags (CCGLStateCache.h).
    CCGLProgram* getShaderProgram() const { return m_shaderProgram; }
    void setShaderProgram(CCGLProgram* program);
    unsigned int getGLServerState() const { return m_glServerState; }
    void setGLServerState(unsigned int state) { m_glServerState = state; }
    // Retained; null for none.
    CCGridBase* getGrid() const { return m_grid; }
    void setGrid(CCGridBase* grid);

    // ---- components (retained, by name)
    // False (logged) for null, a nameless component, a name in use, or a
    // component that has an owner (remove it from that owner first).
    bool addComponent(CCComponent* component);
    bool removeComponent(const char* name);
    void removeAllComponents();
    CCComponent* getComponent(const char* name) const;
    // Updates the enabled components.
    void update(float dt) override;

    // ---- scheduling (the director's scheduler)
    CCScheduler* getScheduler() const;
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(ScheduleFn fn);
    void schedule(ScheduleFn fn, float interval);
    void schedule(ScheduleFn fn, float interval, unsigned int repeat, float delay);
    void scheduleOnce(ScheduleFn fn, float delay);
    void unschedule(ScheduleFn fn);
    // The update and every timed operation of this node.
    void unscheduleAllSelectors();
    // Schedules and actions of this node.
    virtual void pauseSchedulerAndActions();
    virtual void resumeSchedulerAndActions();

    // ---- actions (the director's action manager)
    CCActionManager* getActionManager() const;
    // Starts the action on this node and returns it (null for null). It
    // steps from the next frame on, paused while the node does not run.
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    // The first running action with the tag.
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag) const;
    unsigned int numberOfRunningActions() const;

    // ---- touches (see the header comment)
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchMode(int mode);
    int getTouchMode() const { return m_touchMode; }
    virtual void setTouchPriority(int priority);
    int getTouchPriority() const { return m_touchPriority; }
    virtual void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return m_swallowsTouches; }
    virtual void registerWithTouchDispatcher();
    virtual void unregisterWithTouchDispatcher();
    // The node owns the handler. Sets the touch mode (all-at-once when
    // multiTouches), the priority and the swallow flag; touches still have
    // to be enabled.
    void registerScriptTouchHandler(int handler, bool multiTouches = false, int priority = 0,
                                    bool swallowsTouches = false);
    void unregisterScriptTouchHandler();
    int getScriptTouchHandler() const { return m_scriptTouchHandler; }

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void ccTouchesBegan(CCSet* touches, CCEvent* event) override;
    void ccTouchesMoved(CCSet* touches, CCEvent* event) override;
    void ccTouchesEnded(CCSet* touches, CCEvent* event) override;
    void ccTouchesCancelled(CCSet* touches, CCEvent* event) override;

    // ---- camera: made on first use, owned by the node.
    CCCamera* getCamera();
    bool hasCamera() const { return m_camera != nullptr; }

protected:
    // Sends a node event to the script handler, keeping this node alive
    // until the end of the frame.
    void sendScriptEvent(const char* event);
    // Calls a script handler of this node (0: nothing, returns 0), keeping
    // this node alive until the end of the frame; the handler's result.
    int invokeScript(int handler, const std::vector<ScriptArg>& args);
    // Copies of the children, each retained until the returned guard dies;
    // for loops whose callbacks may change the tree.
    class ChildrenSnapshot {
    public:
        explicit ChildrenSnapshot(const std::vector<CCNode*>& children);
        ~ChildrenSnapshot();
        const std::vector<CCNode*>& nodes() const { return m_nodes; }
        ChildrenSnapshot(const ChildrenSnapshot&) = delete;
        ChildrenSnapshot& operator=(const ChildrenSnapshot&) = delete;

    private:
        std::vector<CCNode*> m_nodes;
    };

    // Exits (when running), cleans up (when asked), unlinks and releases the
    // given children of this node.
    void detachChildren(const std::vector<CCNode*>& victims, bool cleanup);
    void markTransformDirty() { m_transformDirty = true; }

    // Unregisters and registers again while registered (settings changed).
    void reregisterTouches();
    // Brings a live registration up to the current settings.
    void updateTouchRegistration();

private:
    int touchScript(const char* event, CCTouch* touch);
    void touchesScript(const char* event, CCSet* touches);
    void cascadeBox(const Transform2D& toSpace, CCRect& box, bool& hasBox) const;

    std::vector<CCNode*> m_children;  // each retained
    bool m_reorderDirty = false;
    CCNode* m_parent = nullptr;
    int m_zOrder = 0;
    int m_tag = kCCNodeTagInvalid;
    uint64_t m_orderOfArrival = 0;
    bool m_detaching = false;  // being removed: a nested removal is ignored

    CCPoint m_position;
    CCPoint m_anchorPoint;
    CCPoint m_anchorPointInPoints;
    CCSize m_contentSize;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    float m_vertexZ = 0;
    bool m_visible = true;
    bool m_ignoreAnchorPointForPosition = false;
    mutable bool m_transformDirty = true;
    mutable Transform2D m_transform;

    bool m_running = false;
    CCObject* m_userObject = nullptr;
    CCCamera* m_camera = nullptr;
    CCGLProgram* m_shaderProgram = nullptr;
    unsigned int m_glServerState = 0;
    CCGridBase* m_grid = nullptr;
    std::vector<CCComponent*> m_components;  // retained
    int m_scriptHandler = 0;

    bool m_touchEnabled = false;
    int m_touchMode = kCCTouchesOneByOne;
    int m_touchPriority = 0;
    bool m_swallowsTouches = true;
    int m_scriptTouchHandler = 0;
};

}  // namespace engine
