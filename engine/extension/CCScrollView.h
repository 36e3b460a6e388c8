#pragma once
// A scroll view: a layer that shows a window of its container. Children added
// to the view go into the container; the content offset is the container's
// position, kept between minContainerOffset() and maxContainerOffset() (0, 0)
// unless the view bounces. Drawing is clipped to the view's rectangle.
//
// Touches (one-by-one, like any node with touches enabled; on by default):
// up to two touches inside the view are tracked; with one, a drag moves the
// content along the view's direction once it passed kCCScrollViewDragThreshold
// points. Releasing a drag lets the content decelerate frame by frame (the
// frame's move times 0.95 each frame, until below one point), then, when it
// rests out of bounds, slides back in over kCCScrollViewBounceDuration. Every
// offset change tells the delegate (not retained) and the script handler of
// kind kScrollViewScriptScroll; zooms tell kScrollViewScriptZoom.
//
// Script handlers are kept by kind (any integer): the view releases them.
// Main thread only.
#include <map>
#include <vector>

#include "engine/scene/CCLayer.h"

namespace engine {

class CCScrollView;
class CCTouch;

enum CCScrollViewDirection {
    kCCScrollViewDirectionNone = -1,
    kCCScrollViewDirectionHorizontal = 0,
    kCCScrollViewDirectionVertical,
    kCCScrollViewDirectionBoth
};

// Script-handler kinds of scroll and table views. Kinds 6, 7 and 8 are the
// data-source questions a script data source answers.
enum {
    kScrollViewScriptScroll = 0,
    kScrollViewScriptZoom,
    kTableCellTouched,
    kTableCellHighLight,
    kTableCellUnhighLight,
    kTableCellWillRecycle,
    kTableCellSizeForIndex,
    kTableCellSizeAtIndex,
    kNumberOfCellsInTableView,
};

const float kCCScrollViewDragThreshold = 7.0f;
const float kCCScrollViewBounceDuration = 0.15f;

class CCScrollViewDelegate {
public:
    virtual ~CCScrollViewDelegate() {}
    virtual void scrollViewDidScroll(CCScrollView* view) = 0;
    virtual void scrollViewDidZoom(CCScrollView* view) = 0;
};

class CCScrollView : public CCLayer {
public:
    CCScrollView();
    ~CCScrollView() override;
    // Autoreleased. Without a container the view makes an empty layer.
    static CCScrollView* create(const CCSize& viewSize, CCNode* container = nullptr);
    static CCScrollView* create();
    bool init() override;
    virtual bool initWithViewSize(const CCSize& viewSize, CCNode* container = nullptr);

    // ---- offsets
    // Clamped into the bounds unless the view bounces. Animated: slides there
    // over kCCScrollViewBounceDuration.
    void setContentOffset(const CCPoint& offset, bool animated = false);
    CCPoint getContentOffset() const;
    void setContentOffsetInDuration(const CCPoint& offset, float seconds);
    CCPoint minContainerOffset() const;
    CCPoint maxContainerOffset() const;

    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    float getZoomScale() const;
    void setMinScale(float s) { m_minScale = s; }
    void setMaxScale(float s) { m_maxScale = s; }

    // ---- geometry
    const CCSize& getViewSize() const { return m_viewSize; }
    void setViewSize(const CCSize& size);
    CCNode* getContainer() const { return m_container; }
    // Replaces the container (its children go with the old one).
    void setContainer(CCNode* container);
    // The content size is the container's.
    void setContentSize(const CCSize& size) override;
    CCScrollViewDirection getDirection() const { return m_direction; }
    virtual void setDirection(CCScrollViewDirection direction) { m_direction = direction; }
    bool isBounceable() const { return m_bounceable; }
    void setBounceable(bool bounceable) { m_bounceable = bounceable; }
    bool isClippingToBounds() const { return m_clippingToBounds; }
    void setClippingToBounds(bool clipping) { m_clippingToBounds = clipping; }
    // The view's rectangle in world space.
    CCRect getViewRect() const;
    // Whether the node's bounding box (in the container) meets the visible window.
    bool isNodeVisible(CCNode* node) const;

    // ---- touches
    bool isDragging() const { return m_dragging; }
    bool isTouchMoved() const { return m_touchMoved; }
    // Touches being tracked (0, 1 or 2).
    unsigned int getTouchCount() const { return static_cast<unsigned int>(m_touches.size()); }
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    // Stops deceleration and any animated offset.
    void stopScrolling();

    CCScrollViewDelegate* getDelegate() const { return m_delegate; }
    void setDelegate(CCScrollViewDelegate* delegate) { m_delegate = delegate; }

    // ---- script handlers by kind
    void registerScriptHandler(int handler, int kind);
    void unregisterScriptHandler(int kind);
    int getScriptHandler(int kind) const;
    // The script type the view is passed to its handlers with.
    virtual const char* getScriptTypeName() const { return "CCScrollView"; }

    // Children go into the container.
    using CCLayer::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void visit() override;

protected:
    // Tells the delegate and the script handler that the offset changed.
    virtual void notifyScrolled();
    void relocateContainer(bool animated);
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll(CCNode* node);
    CCPoint touchInContainerParent(CCTouch* touch) const;
    // Stops tracking a touch without scrolling (views that ignore touches
    // for a while still let their touches go).
    void forgetTouch(CCTouch* touch);

    CCNode* m_container = nullptr;  // a child of the view (its own CCNode child)
    CCSize m_viewSize;
    CCScrollViewDirection m_direction = kCCScrollViewDirectionBoth;
    CCScrollViewDelegate* m_delegate = nullptr;
    bool m_bounceable = true;
    bool m_clippingToBounds = true;
    bool m_dragging = false;
    bool m_touchMoved = false;
    bool m_animating = false;
    bool m_decelerating = false;
    std::vector<CCTouch*> m_touches;  // retained while tracked
    CCPoint m_touchPoint;             // last touch, in the view's space
    CCPoint m_scrollDistance;         // the last move, carried on when released
    float m_minScale = 0.5f;
    float m_maxScale = 2.0f;
    std::map<int, int> m_scriptHandlers;
};

}  // namespace engine
