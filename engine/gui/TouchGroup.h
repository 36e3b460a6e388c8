#pragma once
// The widget-hosting layer: a layer with a root Layout (sized like the
// window, not touchable itself) to which widgets are added, and which takes
// single touches from the director's touch dispatcher and hands them to the
// widget tree. Main thread only.
//
// Registration: one-by-one, a targeted delegate with the layer's priority
// (0 by default), swallowing, while the layer runs (registerWithTouchDispatcher
// and unregisterWithTouchDispatcher are overridable; a subclass may register
// in its own way and still call the touch callbacks below).
//
// Dispatch of a touch that begins (nothing while the layer or an ancestor
// is invisible): the tree is searched from the topmost
// widget down (children in reverse drawing order before their parent);
// invisible or disabled widgets are skipped with their subtrees; the first
// touch-enabled widget whose hitTest contains the location and whose
// onTouchBegan returns true holds the touch. ccTouchBegan returns whether a
// widget holds it. Moves, the end and a cancel go to the widget holding
// that touch id (retained until the touch ends), as long as it is still in
// this layer's tree. Multi-touch callbacks go to the layer's own handling
// (CCLayer's script touch handler).
//
// The layer and the widget are kept alive across every dispatch, so a
// listener may remove the widget, the tree, or the layer.
#include <map>

#include "engine/scene/CCLayer.h"

namespace engine {

class Layout;
class Widget;

class TouchGroup : public CCLayer {
public:
    TouchGroup();
    ~TouchGroup() override;
    static TouchGroup* create();
    bool init() override;

    // The root widget follows the layer's size.
    void setContentSize(const CCSize& size) override;
    void onEnter() override;
    void onExit() override;
    void registerWithTouchDispatcher() override;
    void unregisterWithTouchDispatcher() override;

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void ccTouchesBegan(CCSet* touches, CCEvent* event) override;
    void ccTouchesMoved(CCSet* touches, CCEvent* event) override;
    void ccTouchesEnded(CCSet* touches, CCEvent* event) override;
    void ccTouchesCancelled(CCSet* touches, CCEvent* event) override;

    // Adds the widget to the root (null ignored).
    void addWidget(Widget* widget);
    void removeWidget(Widget* widget);
    // Removes every widget from the root.
    void clear();
    // Depth-first search of the root's tree.
    Widget* getWidgetByName(const char* name) const;
    Widget* getWidgetByTag(int tag) const;
    Layout* getRootWidget() const { return m_rootWidget; }

    // The widget holding the touch id, or null.
    Widget* getTouchedWidget(int touchId) const;
    // The topmost widget that would take a touch beginning at the world
    // point (no handler runs), or null.
    Widget* findTouchTarget(const CCPoint& worldPoint) const;

protected:
    // Offers a beginning touch to the tree; true when a widget holds it.
    bool dispatchTouchBegan(CCTouch* touch, CCEvent* event);
    bool holdsInTree(Widget* widget) const;
    void releaseTouch(int touchId);
    void releaseAllTouches();

    Layout* m_rootWidget = nullptr;        // child, retained
    // A touch a widget holds: both retained until the touch ends.
    struct HeldTouch {
        Widget* widget = nullptr;
        CCTouch* touch = nullptr;
    };
    std::map<int, HeldTouch> m_touchTargets;  // by touch id
};

}  // namespace engine
