#pragma once
// A panel whose children live in an inner container that the player drags.
//
// Geometry: the view is a clipping Layout of its own size; the inner
// container (a Layout, anchor (0, 0)) is at least as large as the view and
// sits at an offset inside it. At rest its offset lies in
//   x: [view width − inner width, 0]   (0 shows the left edge)
//   y: [view height − inner height, 0] (view height − inner height shows the top)
// Children added to the view go into the inner container; children scrolled
// outside the view take no taps (the view clips, and hit tests honour it).
//
// Time comes only from update(dt), which the director's scheduler calls once
// per frame while the view runs: drag speed, inertia, bounce and the timed
// scroll-to operations all advance by the frame's dt, so a test that steps
// frames sees the same path every run. The release speed is measured on the
// same clock, so moves that arrive within one frame count as one frame's
// movement.
//
// A drag follows the finger along the view's direction once the finger has
// moved more than kScrollViewDragThreshold points from where it went down
// (then the content catches up with the whole movement). Past an end the
// content follows at half the finger's speed while bounce is on, or stops
// at the end while it is off. On release: overscrolled content bounces back
// to the end in 0.2 s; otherwise the speed of the last 0.1 s of the drag
// carries on and decays (inertia) until it falls under 10 points per second
// or the content reaches an end (where it bounces when bounce is on, or
// stops).
//
// Events (SCROLLVIEW_EVENT_*, to the listener or the script listener):
// SCROLLING for every frame or move that moved the content;
// SCROLL_TO_TOP / BOTTOM / LEFT / RIGHT once each time the content arrives at
// that end (by drag, inertia, a scroll-to or a jump); BOUNCE_TOP / BOTTOM /
// LEFT / RIGHT once when a bounce back from that end starts. A handler may
// remove or release the view: the view holds itself across every event.
//
// Children's touches: each child widget reports its phases to the view's
// child-touch hook. The view tracks them as its own drag; once the drag has
// passed the threshold the child loses the focus on every move (so a button under a drag sends no click) and
// the content scrolls. The hook then passes the phase on to the view's own
// widget parent, so containers further up (a page view holding a list)
// follow the same touch.
//
// Main thread only.
#include <string>

#include "engine/gui/DragLayout.h"

namespace engine {

enum SCROLLVIEW_DIR {
    SCROLLVIEW_DIR_NONE = 0,
    SCROLLVIEW_DIR_VERTICAL = 1,
    SCROLLVIEW_DIR_HORIZONTAL = 2,
    SCROLLVIEW_DIR_BOTH = 3,
};

typedef void (CCObject::*SEL_ScrollViewEvent)(CCObject* sender, ScrollviewEventType type);
#define scrollvieweventselector(_SELECTOR) (engine::SEL_ScrollViewEvent)(&_SELECTOR)

// Movement (points) after which a drag that began on a child scrolls.
constexpr float kScrollViewDragThreshold = 5.0f;

class ScrollView : public DragLayout {
public:
    ScrollView();
    ~ScrollView() override;
    static ScrollView* create();
    bool init() override;

    std::string getDescription() const override { return "ScrollView"; }
    const char* getScriptTypeName() const override { return "ScrollView"; }

    // ---- content
    Layout* getInnerContainer() const { return m_innerContainer; }
    // At least the view's size on each side (a smaller value takes the
    // view's). Keeps the content's top edge where it was for a vertical view.
    void setInnerContainerSize(const CCSize& size);
    const CCSize& getInnerContainerSize() const;
    // Children go into the inner container (and come out of it); the
    // inner container's layout type is the view's.
    using Layout::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // The view's own layout does not run; the inner container's does.
    void setLayoutType(LayoutType type) override;
    void doLayout() override;

    // ---- settings
    virtual void setDirection(SCROLLVIEW_DIR direction);
    SCROLLVIEW_DIR getDirection() const { return m_direction; }
    void setBounceEnabled(bool enabled) { m_bounceEnabled = enabled; }
    bool isBounceEnabled() const { return m_bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { m_inertiaEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return m_inertiaEnabled; }

    // ---- timed scrolls (time in seconds; attenuated eases out; time <= 0
    // lands at once). Each lands exactly on its target at its last frame.
    void scrollToTop(float time, bool attenuated);
    void scrollToBottom(float time, bool attenuated);
    void scrollToLeft(float time, bool attenuated);
    void scrollToRight(float time, bool attenuated);
    void scrollToTopLeft(float time, bool attenuated);
    void scrollToTopRight(float time, bool attenuated);
    void scrollToBottomLeft(float time, bool attenuated);
    void scrollToBottomRight(float time, bool attenuated);
    // Percent 0 is the top (vertical) or the left (horizontal), 100 the
    // bottom or the right; clamped to [0, 100].
    void scrollToPercentVertical(float percent, float time, bool attenuated);
    void scrollToPercentHorizontal(float percent, float time, bool attenuated);
    void scrollToPercentBothDirection(const CCPoint& percent, float time, bool attenuated);

    // ---- jumps (no animation)
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void jumpToTopLeft();
    void jumpToTopRight();
    void jumpToBottomLeft();
    void jumpToBottomRight();
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void jumpToPercentBothDirection(const CCPoint& percent);

    // Whether a drag, inertia, a bounce or a timed scroll is moving the content.
    bool isScrolling() const;
    // Stops inertia, bounce and timed scrolls where the content stands.
    void stopAutoScroll();

    // ---- events: one family, a native listener (the target is not
    // retained) or a script handler (owned by the view); a registration
    // replaces the previous one of either form, null / 0 clears it
    void addEventListenerScrollView(CCObject* target, SEL_ScrollViewEvent selector);
    void addScrollViewEventScriptListener(int handler);

    // ---- touches

    void update(float dt) override;
    void onExit() override;

protected:
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    // The drag logic; the touch handlers and the child-touch hook run these.
    void handlePressLogic(const CCPoint& worldPoint) override;
    void handleMoveLogic(const CCPoint& worldPoint) override;
    void handleReleaseLogic(const CCPoint& worldPoint) override;
    // The child-touch hook's policy (phase 0 began, 1 moved, 2 ended, 3 cancelled).
    void interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) override;

    // Sends an event to the listener, then the script listener.
    void scrollViewEvent(int type);
    // Called after the content moved (by anything); sends nothing itself.
    virtual void onInnerContainerMoved() {}

    // Offset limits of the inner container (see the header comment).
    float minOffsetX() const;
    float minOffsetY() const;
    bool scrollsX() const;
    bool scrollsY() const;
    // Sets the inner container's offset and reports SCROLLING and arrivals.
    void moveInnerTo(const CCPoint& offset);
    CCPoint clampOffset(const CCPoint& offset) const;
    void startTimedScroll(const CCPoint& target, float time, bool attenuated);
    void startBounceBack();

    Layout* m_innerContainer = nullptr;
    SCROLLVIEW_DIR m_direction = SCROLLVIEW_DIR_VERTICAL;
    bool m_bounceEnabled = false;
    bool m_inertiaEnabled = true;

    // Drag state.
    bool m_dragging = false;
    bool m_dragMoved = false;    // passed the threshold
    CCPoint m_touchBeganPoint;
    CCPoint m_touchLastPoint;
    double m_clock = 0;          // seconds of update() time since the view was made
    struct DragSample { double time; CCPoint point; };
    DragSample m_samples[16];
    int m_sampleCount = 0;

    // Automatic motion.
    enum class Motion { None, Inertia, Timed, Bounce };
    Motion m_motion = Motion::None;
    unsigned m_motionGeneration = 0;  // moves on whenever a motion starts or stops
    CCPoint m_velocity;          // inertia, points per second
    CCPoint m_timedFrom, m_timedTo;
    float m_timedDuration = 0, m_timedElapsed = 0;
    bool m_timedAttenuated = false;

    // The ends the content touched last (so arrivals are reported once).
    bool m_atTop = false, m_atBottom = false, m_atLeft = false, m_atRight = false;

    CCObject* m_listener = nullptr;  // not retained (the listener owns the view)
    SEL_ScrollViewEvent m_selector = nullptr;
    int m_scriptHandler = 0;
};

}  // namespace engine
