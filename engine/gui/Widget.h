#pragma once
// The widget base: a scene-graph node with an identity (name, tag, action
// tag), a size that can follow its parent, touch handling with event
// families, press states, layout parameters and cloning. Every widget kind
// (Layout, Button, ...) derives from it. Main thread only.
//
// Children. A widget's node children are of three sorts:
//   - widget children (Widget nodes added with addChild): what
//     getChildByName, getWidgetChildren, clone and the panel layouts see;
//   - renderer nodes (addRendererNode): the sprites, labels and nine-slice
//     sprites a kind draws with; kept out of the widget children, kept by
//     removeAllChildren, not cloned as children (each kind rebuilds its own);
//   - plain nodes (addNode, or any non-widget node given to addChild).
// All of them are drawn in z order, then order of arrival, as any node.
//
// Size. setSize stores the custom size; the content size (getSize) is the
// custom size, or, while the widget ignores content adaptation, the size
// of its virtual renderer (getVirtualRendererSize; the custom size for a
// widget without a renderer). With SIZE_PERCENT the size is the size
// percent times the parent's size; with SIZE_ABSOLUTE the percent follows
// the size. Likewise with POSITION_PERCENT the position is the position
// percent times the parent's size, and with POSITION_ABSOLUTE the percent
// follows the position. "The parent's size" is the content size of the
// parent node (a touch group's root is sized like the window). Percent
// sizes and positions are applied when the widget is added to a parent,
// when it enters, when its parent's size changes (recursively), and when
// the type or percent is set while it has a parent. A parent of zero width
// (height) leaves the x (y) percent unchanged.
//
// Touches. A widget does not register with the touch dispatcher itself: a
// TouchGroup hit-tests its tree and calls onTouchBegan/Moved/Ended/Cancelled
// of the widget that claims the touch. The default handlers:
//   began: start position; the hit flag := enabled, touch enabled and
//          hitTest; without a hit nothing else happens and it returns false;
//          with one: focus on, the parent's child hook (phase 0), touch
//          event BEGAN, and it returns true (claims).
//   moved: move position, focus follows hitTest (the highlight follows),
//          child hook (1), MOVED.
//   ended: end position; the focus is noted and dropped; child hook (2);
//          with the focus: ENDED, then click; without it: CANCELED.
//   cancelled: end position, focus off, child hook (3), CANCELED.
// checkChildInfo(phase, sender, point) forwards to the widget parent's hook;
// containers (scroll, list and page views) override it to intercept the
// touches of their descendants.
//
// hitTest(worldPoint): inside this widget's content rectangle (edges
// included, under every transform up the tree) and inside the rectangle of
// every clipping ancestor (a Layout with clipping on, or a clipping node's
// stencil box).
//
// Event families. Each family (touch, click) holds one native listener
// (target + member operation, the target is not retained) or one script
// handler; any registration of a family replaces the previous one of that
// family (native or script), and a null target / 0 handler clears it.
// Script handlers are owned by the widget. Touch listeners get (sender,
// kind), click listeners (sender). Every call that can run script or
// listener code keeps the widget alive across the call (retain, then
// autorelease), so a listener may remove the widget or its whole tree.
//
// Press states. setBrightStyle calls onPressStateChangedToNormal or
// onPressStateChangedToPressed when the style changes; setBright(false)
// and setEnabled(false) call onPressStateChangedToDisabled. Focus on shows
// the highlight, focus off the normal state (for a bright widget).
//
// Cloning. clone() = createCloneInstance(), copyProperties(model) (the
// attribute copy, state, colour and copySpecialProperties) and
// copyClonedWidgetChildren(model) (a clone of each widget child).
#include <string>
#include <vector>

#include "engine/gui/GuiConstants.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTouch;
class CCEvent;
class LayoutParameter;
class Widget;

typedef void (CCObject::*SEL_TouchEvent)(CCObject* sender, TouchEventType type);
typedef void (CCObject::*SEL_ClickEvent)(CCObject* sender);
#define toucheventselector(_SELECTOR) static_cast<engine::SEL_TouchEvent>(&_SELECTOR)
#define clickeventselector(_SELECTOR) static_cast<engine::SEL_ClickEvent>(&_SELECTOR)

class Widget : public CCNodeRGBA {
public:
    Widget();
    ~Widget() override;

    // Autoreleased; null when init() fails.
    static Widget* create();
    bool init() override;

    // ---- identity
    void setName(const char* name) { m_name = name ? name : ""; }
    void setName(const std::string& name) { m_name = name; }
    const char* getName() const { return m_name.c_str(); }
    void setActionTag(int tag) { m_actionTag = tag; }
    int getActionTag() const { return m_actionTag; }
    // The kind's name: "Widget", "Layout", "Button", ...
    virtual std::string getDescription() const;
    // The script type this widget is pushed as in its listeners' calls.
    virtual const char* getScriptTypeName() const { return "Widget"; }

    // ---- tree
    using CCNode::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    // Removes every child except the renderer nodes.
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // The parent when it is a widget, else null.
    Widget* getWidgetParent() const;
    // The first direct widget child with the name, or null.
    Widget* getChildByName(const char* name) const;
    // The first direct widget child with the tag, or null.
    Widget* getWidgetChildByTag(int tag) const;
    // The widget children in the order they are stored (call sortAllChildren
    // first for the drawing order).
    std::vector<Widget*> getWidgetChildren() const;
    unsigned int getWidgetChildrenCount() const;
    // The node as a widget (null for other nodes and for renderer nodes of
    // their parent).
    static Widget* asWidgetChild(CCNode* node);

    // Plain (non-widget) nodes.
    void addNode(CCNode* node);
    void addNode(CCNode* node, int zOrder);
    void addNode(CCNode* node, int zOrder, int tag);
    CCNode* getNodeByTag(int tag) const;
    const std::vector<CCNode*>& getNodes() const { return m_nodes; }
    void removeNode(CCNode* node);
    void removeNodeByTag(int tag);
    void removeAllNodes();

    // Renderer nodes (for the kinds).
    void addRendererNode(CCNode* node, int zOrder);
    void removeRendererNode(CCNode* node, bool cleanup = true);
    bool isRendererNode(const CCNode* node) const;
    const std::vector<CCNode*>& getRendererNodes() const { return m_rendererNodes; }

    // ---- renderer
    // Builds the kind's renderer nodes (called by init()).
    virtual void initRenderer();
    // The kind's main renderer; the widget itself for the base.
    virtual CCNode* getVirtualRenderer();
    // The renderer's natural size (used while content adaptation is ignored).
    virtual CCSize getVirtualRendererSize() const;

    // ---- geometry
    virtual void setSize(const CCSize& size);
    // The same as setSize (every route to a widget's size updates its
    // children's percents and calls onSizeChanged).
    void setContentSize(const CCSize& size) override { setSize(size); }
    const CCSize& getSize() const { return getContentSize(); }
    const CCSize& getCustomSize() const { return m_customSize; }
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return m_sizeType; }
    void setSizePercent(const CCPoint& percent);
    const CCPoint& getSizePercent() const { return m_sizePercent; }
    using CCNode::setPosition;
    void setPosition(const CCPoint& position) override;
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return m_positionType; }
    void setPositionPercent(const CCPoint& percent);
    const CCPoint& getPositionPercent() const { return m_positionPercent; }
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return m_ignoreSize; }
    // Edges of the content rectangle in the parent's space, honouring the
    // anchor point and the scale (no rotation).
    float getLeftInParent() const;
    float getRightInParent() const;
    float getTopInParent() const;
    float getBottomInParent() const;
    // The anchor point's world position.
    CCPoint getWorldPosition() const;
    // Re-applies the percent size and position against the parent's size.
    void updateSizeAndPosition();
    void updateSizeAndPosition(const CCSize& parentSize);

    // ---- state
    // Whether the widget takes touches (through its touch group).
    void setTouchEnabled(bool enabled) override;
    void registerWithTouchDispatcher() override {}
    void unregisterWithTouchDispatcher() override {}
    void setFocused(bool focused);
    bool isFocused() const { return m_focus; }
    void setBright(bool bright);
    bool isBright() const { return m_bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return m_brightStyle; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Whether the current touch began on this widget (set by onTouchBegan,
    // cleared when the touch ends or is cancelled).
    bool isHit() const { return m_hit; }
    // Visible, and every ancestor up to the scene visible.
    bool isVisibleInTree() const;

    // ---- layout parameters (retained, one per kind)
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter(LayoutParameterType type) const;

    // ---- touches
    bool hitTest(const CCPoint& worldPoint) const override;
    // Whether the world point lies in this widget's content rectangle.
    bool containsWorldPoint(const CCPoint& worldPoint) const;
    // Whether every clipping ancestor contains the world point.
    bool clippingParentAreaContainPoint(const CCPoint& worldPoint) const;
    // Whether this widget clips its children (hit tests of descendants
    // honour its rectangle).
    virtual bool isClippingParent() const { return false; }

    virtual bool onTouchBegan(CCTouch* touch, CCEvent* event);
    virtual void onTouchMoved(CCTouch* touch, CCEvent* event);
    virtual void onTouchEnded(CCTouch* touch, CCEvent* event);
    virtual void onTouchCancelled(CCTouch* touch, CCEvent* event);
    // The child-touch hook; phase WidgetTouchPhase (0 began .. 3 cancelled).
    virtual void checkChildInfo(int phase, Widget* sender, const CCPoint& point);
    const CCPoint& getTouchStartPos() const { return m_touchStartPos; }
    const CCPoint& getTouchMovePos() const { return m_touchMovePos; }
    const CCPoint& getTouchEndPos() const { return m_touchEndPos; }

    // ---- listener families
    void addTouchEventListener(CCObject* target, SEL_TouchEvent selector);
    void addClickEventListener(CCObject* target, SEL_ClickEvent selector);
    // The widget owns the handler (0 clears the family).
    void addTouchEventScriptListener(int handler);
    void addClickEventScriptListener(int handler);
    int getTouchEventScriptListener() const { return m_touchScriptHandler; }
    int getClickEventScriptListener() const { return m_clickScriptHandler; }

    // ---- cloning
    // Autoreleased.
    Widget* clone();
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model);
    virtual void copyClonedWidgetChildren(Widget* model);
    // The attribute copy, enabled/bright/focus state, colour and opacity
    // with cascading, scale, rotation, then copySpecialProperties(model).
    void copyProperties(Widget* model);
    // The attribute-copy helper: name, tag, position, anchor, size and the
    // size and position types and percents, action tag, touch flag,
    // visibility, z-order and (cloned) layout parameters.
    void copyWidgetAttributes(Widget* model);

    // ---- lifecycle
    void onEnter() override;
    void onExit() override;
    // Per-frame step while scheduled (scheduleUpdate); the base updates the
    // components.
    void update(float dt) override;

    // ---- hooks for the kinds
    // After every change of the content size (children's percents are
    // already applied).
    virtual void onSizeChanged();
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // A widget child's size or layout parameter changed (panels re-lay out).
    virtual void onChildLayoutChanged() {}

protected:

    // For kinds: sets the content size from a renderer's natural size
    // (while content adaptation is ignored) or the custom size, then runs
    // the size-change step.
    void updateContentSizeWithTextureSize(const CCSize& size);
    // The size rule of the kinds with a scale-9 switch: a scale-9 image
    // always takes the widget's own size, and the wish to follow the texture
    // (*prevIgnore) is kept for when the switch is turned off again.
    void scale9IgnoreContentAdaptWithSize(bool scale9Enabled, bool ignore, bool* prevIgnore);
    // After the switch changed: own size while on, the kept wish when off.
    void scale9SwitchedIgnoreSize(bool scale9Enabled, bool* prevIgnore);
    // Sets the content size and runs the size-change step (children's
    // percents, onSizeChanged).
    void applyContentSize(const CCSize& size);

    // Event senders, called by the default touch handlers (each keeps this
    // widget alive across the call); kinds override them to act on a press
    // or a release (a check box toggles in releaseUpEvent, then calls the
    // base).
    virtual void pushDownEvent();    // BEGAN
    virtual void moveEvent();        // MOVED
    virtual void releaseUpEvent();   // ENDED, then click
    virtual void cancelUpEvent();    // CANCELED
    void sendTouchEvent(TouchEventType type);
    void sendClickEvent();
    // Calls a script handler with (this as getScriptTypeName(), args...),
    // keeping this widget alive across the call; 0 when there is no handler
    // or no script engine.
    int invokeWidgetScript(int handler, const std::vector<ScriptArg>& extraArgs);

    // Tells the widget parent's child hook.
    void reportToParent(int phase, const CCPoint& point);

    std::string m_name;
    int m_actionTag = 0;
    bool m_enabled = true;
    bool m_bright = true;
    bool m_focus = false;
    bool m_hit = false;
    BrightStyle m_brightStyle = BRIGHT_NONE;

    CCSize m_customSize;
    SizeType m_sizeType = SIZE_ABSOLUTE;
    CCPoint m_sizePercent;
    PositionType m_positionType = POSITION_ABSOLUTE;
    CCPoint m_positionPercent;
    bool m_ignoreSize = false;

    CCPoint m_touchStartPos, m_touchMovePos, m_touchEndPos;

    CCObject* m_touchEventListener = nullptr;  // not retained
    SEL_TouchEvent m_touchEventSelector = nullptr;
    CCObject* m_clickEventListener = nullptr;  // not retained
    SEL_ClickEvent m_clickEventSelector = nullptr;
    int m_touchScriptHandler = 0;
    int m_clickScriptHandler = 0;

private:
    void applySizePercent(const CCSize& parentSize);
    void applyPositionPercent(const CCSize& parentSize);
    CCSize parentSizeForPercent() const;
    void sizeChanged();
    void forgetChildNode(CCNode* child);

    LayoutParameter* m_linearParameter = nullptr;    // retained
    LayoutParameter* m_relativeParameter = nullptr;  // retained
    LayoutParameter* m_noneParameter = nullptr;      // retained
    std::vector<CCNode*> m_rendererNodes;  // children (retained by the tree)
    std::vector<CCNode*> m_nodes;          // children (retained by the tree)
    bool m_positionFromPercent = false;    // setPosition called by the percent step
};

}  // namespace engine
