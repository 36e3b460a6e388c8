/*
 * Scrolls an inner container, at least as large as the view, by moving its position between a
 * minimum offset and 0 on each axis. Children added to the view go into that container. Drags,
 * timed scrolls, inertia and bounce all move it through moveInnerTo, which sends the scrolling and
 * edge events, while update drives the one automatic motion named by m_motion. Event handlers may
 * start or stop a motion in the middle of a step, so m_motionGeneration is raised by
 * stopAutoScroll and by new motions, and code that goes on after an event compares it first.
 */
#include "engine/gui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"

namespace engine {

namespace {

// Inertia loses speed with this time constant (1/s): a release at v points
// per second coasts about v / 4 points.
constexpr double kScrollViewInertiaDecay = 4.0;
// Past an end, inertia brakes this much harder before bouncing back.
constexpr double kScrollViewOverscrollDecay = 24.0;
// Slower than this (points per second) the content comes to rest.
constexpr float kScrollViewRestSpeed = 10.0f;
// The part of the drag that sets the release speed.
constexpr double kScrollViewSpeedWindow = 0.1;
constexpr float kScrollViewBounceTime = 0.2f;
// Within this distance of an end the content counts as having arrived, which absorbs float
// rounding.
constexpr float kScrollViewEdgeEpsilon = 0.001f;
// The shortest drag time used for a release speed, one frame at 60 per second.
constexpr double kScrollViewFrame = 1.0 / 60.0;

// A drag step along one axis: full speed inside [lo, hi], half speed outward
// beyond it while bounce is on, stopped at the end while it is off.
float scrollViewDragAxis(float cur, float d, float lo, float hi, bool bounce) {
    float t = cur + d;
    if (!bounce) return std::max(lo, std::min(hi, t));
    if (d > 0 && t > hi) {
        // Only the part beyond the end is halved: from -10 with hi 0, a step of 30 uses 10 to
        // reach the end and half of the other 20, giving 10.
        float inside = std::max(0.0f, hi - cur);
        return cur + inside + (d - inside) * 0.5f;
    }
    if (d < 0 && t < lo) {
        float inside = std::max(0.0f, cur - lo);
        return cur - inside - (-d - inside) * 0.5f;
    }
    // Moves inside the range, and moves back towards it from outside, go at full speed.
    return t;
}

float scrollViewClampPercent(float percent) {
    // Without this test NaN would pass through the min and max below as 100.
    if (std::isnan(percent)) return 0.0f;
    return std::max(0.0f, std::min(100.0f, percent));
}

}  // namespace

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    releaseScriptHandler(m_scriptHandler);
    m_listener = nullptr;
}

ScrollView* ScrollView::create() {
    ScrollView* view = new ScrollView();
    return autoreleasedIf(view, view->init());
}

bool ScrollView::init() {
    if (!DragLayout::init()) return false;
    m_innerContainer = Layout::create();
    if (!m_innerContainer) return false;
    m_innerContainer->setAnchorPoint(CCPoint(0, 0));
    // The base version is named because this class's addChild puts nodes into m_innerContainer,
    // which would add the container to itself.
    DragLayout::addChild(m_innerContainer, 1, 1);
    setClippingEnabled(true);
    setTouchEnabled(true);
    // Calls made while DragLayout::init ran found no container, so it gets its first size and edge
    // flags here.
    onSizeChanged();
    return true;
}

// ---- content --------------------------------------------------------------

void ScrollView::addChild(CCNode* child, int zOrder, int tag) {
    if (!m_innerContainer) {
        DragLayout::addChild(child, zOrder, tag);
        return;
    }
    m_innerContainer->addChild(child, zOrder, tag);
}

void ScrollView::removeChild(CCNode* child, bool cleanup) {
    // m_innerContainer is a plain pointer used all over this class, so the node must not leave the
    // view.
    if (child && m_innerContainer && child == m_innerContainer) {
        log("ScrollView::removeChild: the inner container stays");
        return;
    }
    if (child && m_innerContainer && child->getParent() == m_innerContainer) {
        m_innerContainer->removeChild(child, cleanup);
        return;
    }
    DragLayout::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_innerContainer) m_innerContainer->removeAllChildrenWithCleanup(cleanup);
}

void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void ScrollView::setLayoutType(LayoutType type) {
    // The type is kept on the view for reading, but the container does the arranging; the view's
    // own doLayout only clears its dirty flag.
    m_layoutType = type;
    if (m_innerContainer) m_innerContainer->setLayoutType(type);
}

void ScrollView::doLayout() { m_doLayoutDirty = false; }

void ScrollView::setInnerContainerSize(const CCSize& size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        log("ScrollView::setInnerContainerSize: not a size (%f, %f)", size.width, size.height);
        return;
    }
    const CCSize view = getSize();
    const CCSize oldSize = m_innerContainer->getSize();
    // Never smaller than the view, so both minimum offsets are 0 or less.
    CCSize inner(std::max(size.width, view.width), std::max(size.height, view.height));
    // The top edge is y plus height. In a view 100 tall, content 300 tall at y -200 shows its top;
    // grown to 500 it moves to -400, which is the new minimum offset, so the top is still in
    // sight.
    CCPoint pos = m_innerContainer->getPosition();
    // Keep the top edge where it stands.
    pos.y = pos.y + oldSize.height - inner.height;
    m_innerContainer->setSize(inner);
    // Set directly rather than through moveInnerTo, so a resize sends no scroll events. The new
    // size must be in place first because clampOffset reads it.
    m_innerContainer->setPosition(clampOffset(pos));
    m_atTop = m_atBottom = m_atLeft = m_atRight = false;
    const CCPoint p = m_innerContainer->getPosition();
    // The flags are brought up to date silently; otherwise the next small move would report
    // arrival at an edge where the content already stood.
    m_atTop = scrollsY() && p.y <= minOffsetY() + kScrollViewEdgeEpsilon;
    m_atBottom = scrollsY() && p.y >= -kScrollViewEdgeEpsilon;
    m_atLeft = scrollsX() && p.x >= -kScrollViewEdgeEpsilon;
    m_atRight = scrollsX() && p.x <= minOffsetX() + kScrollViewEdgeEpsilon;
}

const CCSize& ScrollView::getInnerContainerSize() const { return m_innerContainer->getSize(); }

void ScrollView::onSizeChanged() {
    DragLayout::onSizeChanged();
    if (!m_innerContainer) return;
    // Passing the present size clamps the position again and enlarges the container if the view
    // has outgrown it; it does not shrink here.
    setInnerContainerSize(m_innerContainer->getSize());
}

void ScrollView::setDirection(SCROLLVIEW_DIR direction) {
    if (direction < SCROLLVIEW_DIR_NONE || direction > SCROLLVIEW_DIR_BOTH) {
        log("ScrollView::setDirection: unknown direction %d", static_cast<int>(direction));
        return;
    }
    m_direction = direction;
    // The size stays, but the edge flags depend on which axes scroll and must be worked out again.
    setInnerContainerSize(m_innerContainer->getSize());
}

// ---- geometry ---------------------------------------------------------------

float ScrollView::minOffsetX() const {
    // A view 100 wide over content 300 wide gives -200, so x runs from -200 (right end) to 0 (left
    // end); content that just fits gives 0 and cannot move.
    return std::min(0.0f, getSize().width - m_innerContainer->getSize().width);
}

float ScrollView::minOffsetY() const {
    return std::min(0.0f, getSize().height - m_innerContainer->getSize().height);
}

bool ScrollView::scrollsX() const {
    return m_direction == SCROLLVIEW_DIR_HORIZONTAL || m_direction == SCROLLVIEW_DIR_BOTH;
}

bool ScrollView::scrollsY() const {
    return m_direction == SCROLLVIEW_DIR_VERTICAL || m_direction == SCROLLVIEW_DIR_BOTH;
}

CCPoint ScrollView::clampOffset(const CCPoint& offset) const {
    return CCPoint(std::max(minOffsetX(), std::min(0.0f, offset.x)),
                   std::max(minOffsetY(), std::min(0.0f, offset.y)));
}

void ScrollView::moveInnerTo(const CCPoint& offset) {
    const CCPoint old = m_innerContainer->getPosition();
    // No movement means no events, so repeated calls with the same offset are silent.
    if (old.x == offset.x && old.y == offset.y) return;
    m_innerContainer->setPosition(offset);
    onInnerContainerMoved();

    // y grows upwards, so the top of the content is in view at the lowest y and the bottom at 0.
    const bool top = scrollsY() && offset.y <= minOffsetY() + kScrollViewEdgeEpsilon;
    const bool bottom = scrollsY() && offset.y >= -kScrollViewEdgeEpsilon;
    const bool left = scrollsX() && offset.x >= -kScrollViewEdgeEpsilon;
    const bool right = scrollsX() && offset.x <= minOffsetX() + kScrollViewEdgeEpsilon;
    // An edge event marks the arrival only; staying at the edge sends none until the content has
    // left it and come back.
    const bool arrivedTop = top && !m_atTop, arrivedBottom = bottom && !m_atBottom;
    const bool arrivedLeft = left && !m_atLeft, arrivedRight = right && !m_atRight;
    // Stored before the events, because a handler may scroll again and come back into this method,
    // which must then compare with the current state.
    m_atTop = top;
    m_atBottom = bottom;
    m_atLeft = left;
    m_atRight = right;

    retain();  // a handler may remove the view
    scrollViewEvent(SCROLLVIEW_EVENT_SCROLLING);
    if (arrivedTop) scrollViewEvent(SCROLLVIEW_EVENT_SCROLL_TO_TOP);
    if (arrivedBottom) scrollViewEvent(SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM);
    if (arrivedLeft) scrollViewEvent(SCROLLVIEW_EVENT_SCROLL_TO_LEFT);
    if (arrivedRight) scrollViewEvent(SCROLLVIEW_EVENT_SCROLL_TO_RIGHT);
    // A delayed release, since callers such as update and handleMoveLogic still run in this object
    // after the handlers return.
    autorelease();
}

// ---- automatic motion -----------------------------------------------------

void ScrollView::stopAutoScroll() {
    m_motion = Motion::None;
    m_velocity = CCPoint(0, 0);
    // Tells update and startBounceBack, when they are waiting on a handler, that the motion they
    // were working on is over.
    ++m_motionGeneration;
}

bool ScrollView::isScrolling() const { return m_dragging || m_motion != Motion::None; }

void ScrollView::startTimedScroll(const CCPoint& target, float time, bool attenuated) {
    stopAutoScroll();
    // Timed scrolls end inside the range whatever target is asked for.
    const CCPoint to = clampOffset(target);
    // A time of 0, a negative one, NaN or infinity moves at once; the jump methods rely on this by
    // passing 0.
    if (!(time > 0) || !std::isfinite(time)) {
        moveInnerTo(to);
        return;
    }
    m_motion = Motion::Timed;
    m_timedFrom = m_innerContainer->getPosition();
    m_timedTo = to;
    m_timedDuration = time;
    m_timedElapsed = 0;
    m_timedAttenuated = attenuated;
}

void ScrollView::startBounceBack() {
    const CCPoint p = m_innerContainer->getPosition();
    const CCPoint to = clampOffset(p);
    stopAutoScroll();
    if (to.x == p.x && to.y == p.y) return;
    // The motion is complete before the events go out, so a handler can stop or replace it.
    m_motion = Motion::Bounce;
    m_timedFrom = p;
    m_timedTo = to;
    m_timedDuration = kScrollViewBounceTime;
    m_timedElapsed = 0;
    m_timedAttenuated = true;
    const unsigned generation = m_motionGeneration;
    retain();
    // Content below its minimum y has been pulled past its top end, hence the top event; a corner
    // can send one event per axis. Once a handler changes the motion, the remaining ones are
    // skipped.
    if (p.y < to.y) scrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_TOP);
    if (m_motionGeneration == generation && p.y > to.y) scrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_BOTTOM);
    if (m_motionGeneration == generation && p.x > to.x) scrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_LEFT);
    if (m_motionGeneration == generation && p.x < to.x) scrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_RIGHT);
    autorelease();
}

void ScrollView::update(float dt) {
    DragLayout::update(dt);
    if (!(dt > 0)) return;
    // Advances without any motion too, because drag samples take their time from this clock.
    m_clock += dt;
    if (m_motion == Motion::None || !m_innerContainer) return;
    const unsigned generation = m_motionGeneration;
    retain();  // handlers of the events below may remove the view
    if (m_motion == Motion::Timed || m_motion == Motion::Bounce) {
        m_timedElapsed += dt;
        // The last frame keeps this exact target, free of interpolation error.
        CCPoint pos = m_timedTo;
        const bool done = m_timedElapsed >= m_timedDuration;
        if (!done) {
            float p = m_timedElapsed / m_timedDuration;
            // Cubic ease-out, fast at first and slow at the end: half of the time covers 0.875 of
            // the way.
            if (m_timedAttenuated) p = 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
            pos = m_timedFrom + (m_timedTo - m_timedFrom) * p;
        }
        // Cleared before the move, so a scroll started by a handler is not wiped out and
        // isScrolling is already false in the final events.
        if (done) m_motion = Motion::None;
        moveInnerTo(pos);
    } else if (m_motion == Motion::Inertia) {
        CCPoint p = m_innerContainer->getPosition();
        const CCPoint inside = clampOffset(p);
        // Per axis: coast, brake harder outside, stop at an end without bounce.
        float v[2] = {m_velocity.x, m_velocity.y};
        float pos[2] = {p.x, p.y};
        const float lo[2] = {minOffsetX(), minOffsetY()}, hi[2] = {0.0f, 0.0f};
        const float in[2] = {inside.x, inside.y};
        bool bounceNow = false;
        for (int a = 0; a < 2; ++a) {
            if (v[a] == 0) continue;
            const bool outside = pos[a] != in[a];
            const double decay = outside ? kScrollViewOverscrollDecay : kScrollViewInertiaDecay;
            pos[a] += v[a] * dt;
            // The exponential makes the loss depend on elapsed time and not on frame rate; at 60
            // frames per second a step keeps about 94 percent of the speed inside the range and 67
            // percent outside.
            v[a] = static_cast<float>(v[a] * std::exp(-decay * dt));
            if (!m_bounceEnabled) {
                if (pos[a] < lo[a]) { pos[a] = lo[a]; v[a] = 0; }
                if (pos[a] > hi[a]) { pos[a] = hi[a]; v[a] = 0; }
            } else if (pos[a] < lo[a] || pos[a] > hi[a]) {
                // Content beyond an end coasts on only while it is still heading outwards at some
                // speed; once slow or turned back, it is handed to the bounce.
                const bool movingOut = (pos[a] < lo[a] && v[a] < 0) || (pos[a] > hi[a] && v[a] > 0);
                if (!movingOut || std::fabs(v[a]) < kScrollViewRestSpeed) {
                    v[a] = 0;
                    bounceNow = true;
                }
            }
            if (std::fabs(v[a]) < kScrollViewRestSpeed) v[a] = 0;
        }
        // Velocity and motion are written before the move, as writing them afterwards would
        // overwrite what a handler had set.
        m_velocity = CCPoint(v[0], v[1]);
        if (v[0] == 0 && v[1] == 0) m_motion = Motion::None;
        moveInnerTo(CCPoint(pos[0], pos[1]));
        // If a handler stopped the inertia or began another scroll, that choice stands and no
        // bounce is started over it.
        if (m_motionGeneration == generation && m_bounceEnabled) {
            const CCPoint now = m_innerContainer->getPosition();
            const CCPoint clamped = clampOffset(now);
            const bool outside = now.x != clamped.x || now.y != clamped.y;
            if (outside && (bounceNow || m_motion == Motion::None)) startBounceBack();
        }
    }
    autorelease();
}

// ---- timed scrolls and jumps ------------------------------------------------

void ScrollView::scrollToTop(float time, bool attenuated) {
    // The single-edge scrolls aim at the present position on the other axis, so only one axis
    // moves while the content is in range.
    startTimedScroll(CCPoint(m_innerContainer->getPositionX(), minOffsetY()), time, attenuated);
}
void ScrollView::scrollToBottom(float time, bool attenuated) {
    startTimedScroll(CCPoint(m_innerContainer->getPositionX(), 0), time, attenuated);
}
void ScrollView::scrollToLeft(float time, bool attenuated) {
    startTimedScroll(CCPoint(0, m_innerContainer->getPositionY()), time, attenuated);
}
void ScrollView::scrollToRight(float time, bool attenuated) {
    startTimedScroll(CCPoint(minOffsetX(), m_innerContainer->getPositionY()), time, attenuated);
}
void ScrollView::scrollToTopLeft(float time, bool attenuated) {
    startTimedScroll(CCPoint(0, minOffsetY()), time, attenuated);
}
void ScrollView::scrollToTopRight(float time, bool attenuated) {
    startTimedScroll(CCPoint(minOffsetX(), minOffsetY()), time, attenuated);
}
void ScrollView::scrollToBottomLeft(float time, bool attenuated) {
    startTimedScroll(CCPoint(0, 0), time, attenuated);
}
void ScrollView::scrollToBottomRight(float time, bool attenuated) {
    startTimedScroll(CCPoint(minOffsetX(), 0), time, attenuated);
}
void ScrollView::scrollToPercentVertical(float percent, float time, bool attenuated) {
    // 0 percent is the top and 100 the bottom, so the fraction is reversed: with a minimum offset
    // of -200, 25 percent gives y -150.
    const float y = minOffsetY() * (1.0f - scrollViewClampPercent(percent) / 100.0f);
    startTimedScroll(CCPoint(m_innerContainer->getPositionX(), y), time, attenuated);
}
void ScrollView::scrollToPercentHorizontal(float percent, float time, bool attenuated) {
    // 0 percent is the left end: with a minimum offset of -400, 25 percent gives x -100.
    const float x = minOffsetX() * scrollViewClampPercent(percent) / 100.0f;
    startTimedScroll(CCPoint(x, m_innerContainer->getPositionY()), time, attenuated);
}
void ScrollView::scrollToPercentBothDirection(const CCPoint& percent, float time, bool attenuated) {
    const float x = minOffsetX() * scrollViewClampPercent(percent.x) / 100.0f;
    const float y = minOffsetY() * (1.0f - scrollViewClampPercent(percent.y) / 100.0f);
    startTimedScroll(CCPoint(x, y), time, attenuated);
}

// A jump is a scroll of time 0: it ends any running motion and still sends the scrolling and edge
// events when the content moves.
void ScrollView::jumpToTop() { scrollToTop(0, false); }
void ScrollView::jumpToBottom() { scrollToBottom(0, false); }
void ScrollView::jumpToLeft() { scrollToLeft(0, false); }
void ScrollView::jumpToRight() { scrollToRight(0, false); }
void ScrollView::jumpToTopLeft() { scrollToTopLeft(0, false); }
void ScrollView::jumpToTopRight() { scrollToTopRight(0, false); }
void ScrollView::jumpToBottomLeft() { scrollToBottomLeft(0, false); }
void ScrollView::jumpToBottomRight() { scrollToBottomRight(0, false); }
void ScrollView::jumpToPercentVertical(float percent) { scrollToPercentVertical(percent, 0, false); }
void ScrollView::jumpToPercentHorizontal(float percent) { scrollToPercentHorizontal(percent, 0, false); }
void ScrollView::jumpToPercentBothDirection(const CCPoint& percent) {
    scrollToPercentBothDirection(percent, 0, false);
}

// ---- events -----------------------------------------------------------------

void ScrollView::addEventListenerScrollView(CCObject* target, SEL_ScrollViewEvent selector) {
    releaseScriptHandler(m_scriptHandler);
    m_listener = target;
    m_selector = selector;
}

void ScrollView::addScrollViewEventScriptListener(int handler) {
    m_listener = nullptr;
    m_selector = nullptr;
    // Setting the same handler again must not release it.
    if (handler == m_scriptHandler) return;
    releaseScriptHandler(m_scriptHandler);
    m_scriptHandler = handler;
}

void ScrollView::scrollViewEvent(int type) {
    retain();
    if (m_listener && m_selector)
        (m_listener->*m_selector)(this, static_cast<ScrollviewEventType>(type));
    if (m_scriptHandler) invokeWidgetScript(m_scriptHandler, {ScriptArg::Int(type)});
    autorelease();
}

// ---- touches ----------------------------------------------------------------

void ScrollView::handlePressLogic(const CCPoint& worldPoint) {
    // A press catches moving content where it is, even beyond an end; the release then starts the
    // bounce back.
    stopAutoScroll();
    m_dragging = true;
    m_dragMoved = false;
    m_touchBeganPoint = worldPoint;
    m_touchLastPoint = worldPoint;
    m_sampleCount = 0;
    m_samples[m_sampleCount++] = DragSample{m_clock, worldPoint};
}

void ScrollView::handleMoveLogic(const CCPoint& worldPoint) {
    if (!m_dragging) return;
    if (!m_dragMoved) {
        const CCPoint d = worldPoint - m_touchBeganPoint;
        // Only movement along the scrolling axes counts, so a sideways drag on a vertical view
        // does not become a scroll, and with no scrolling axis the threshold is not passed.
        const float along = scrollsX() && scrollsY() ? std::sqrt(d.x * d.x + d.y * d.y)
                            : scrollsX()            ? std::fabs(d.x)
                            : scrollsY()            ? std::fabs(d.y)
                                                    : 0.0f;
        if (along <= kScrollViewDragThreshold) return;
        m_dragMoved = true;
    }
    // At the first step past the threshold the last point is still the press point, so the
    // distance covered until then is applied as well.
    const CCPoint d = worldPoint - m_touchLastPoint;
    m_touchLastPoint = worldPoint;
    // Keep the samples of the speed window (the newest one always).
    if (m_sampleCount == static_cast<int>(sizeof(m_samples) / sizeof(m_samples[0]))) {
        // When the array is full the oldest sample is shifted out, which keeps the rest in time
        // order for the search in handleReleaseLogic.
        std::copy(m_samples + 1, m_samples + m_sampleCount, m_samples);
        --m_sampleCount;
    }
    m_samples[m_sampleCount++] = DragSample{m_clock, worldPoint};

    const CCPoint p = m_innerContainer->getPosition();
    CCPoint to = p;
    if (scrollsX()) to.x = scrollViewDragAxis(p.x, d.x, minOffsetX(), 0.0f, m_bounceEnabled);
    if (scrollsY()) to.y = scrollViewDragAxis(p.y, d.y, minOffsetY(), 0.0f, m_bounceEnabled);
    moveInnerTo(to);
}

void ScrollView::handleReleaseLogic(const CCPoint& worldPoint) {
    if (!m_dragging) return;
    // Applies the final point and records it as the newest sample; m_dragging must still be set or
    // it would be ignored.
    handleMoveLogic(worldPoint);
    m_dragging = false;
    const CCPoint p = m_innerContainer->getPosition();
    const CCPoint clamped = clampOffset(p);
    // Content let go beyond an end goes straight to the bounce, without inertia.
    if (p.x != clamped.x || p.y != clamped.y) {
        startBounceBack();
        return;
    }
    if (!m_inertiaEnabled || !m_dragMoved) return;
    // The speed over the last part of the drag.
    int first = m_sampleCount - 1;
    while (first > 0 && m_clock - m_samples[first - 1].time <= kScrollViewSpeedWindow) --first;
    if (first == m_sampleCount - 1) return;  // the finger rested before letting go
    // Samples taken within one frame share the same clock value, so the floor of one frame avoids
    // a division by 0. A drag of 30 points in 0.1 s gives 300 points per second.
    const double elapsed = std::max(m_clock - m_samples[first].time, kScrollViewFrame);
    const CCPoint moved = m_samples[m_sampleCount - 1].point - m_samples[first].point;
    CCPoint v(scrollsX() ? static_cast<float>(moved.x / elapsed) : 0.0f,
              scrollsY() ? static_cast<float>(moved.y / elapsed) : 0.0f);
    if (std::fabs(v.x) < kScrollViewRestSpeed) v.x = 0;
    if (std::fabs(v.y) < kScrollViewRestSpeed) v.y = 0;
    if (v.x == 0 && v.y == 0) return;
    m_motion = Motion::Inertia;
    m_velocity = v;
    // Marks a new motion, as stopAutoScroll is not called here.
    ++m_motionGeneration;
}

void ScrollView::interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) {
    switch (phase) {
        case WIDGET_TOUCH_PHASE_BEGAN:
            handlePressLogic(worldPoint);
            break;
        case WIDGET_TOUCH_PHASE_MOVED:
            handleMoveLogic(worldPoint);
            if (m_dragMoved && sender) sender->setFocused(false);
            break;
        case WIDGET_TOUCH_PHASE_ENDED:
        case WIDGET_TOUCH_PHASE_CANCELED:
            // Done before the release logic, whose events may run handlers, so that the child does
            // not take the end of a drag for a click.
            if (m_dragMoved && sender) sender->setFocused(false);
            handleReleaseLogic(worldPoint);
            break;
        default:
            break;
    }
}

void ScrollView::onExit() {
    unscheduleUpdate();
    m_dragging = false;
    // No bounce is started, so content caught beyond an end stays there.
    stopAutoScroll();
    DragLayout::onExit();
}

// ---- cloning ----------------------------------------------------------------

Widget* ScrollView::createCloneInstance() { return ScrollView::create(); }

void ScrollView::copySpecialProperties(Widget* model) {
    DragLayout::copySpecialProperties(model);
    ScrollView* other = dynamic_cast<ScrollView*>(model);
    if (!other) return;
    // The copied size is raised to this view's own size if smaller. Event listeners are not copied
    // here.
    setInnerContainerSize(other->getInnerContainerSize());
    setDirection(other->m_direction);
    m_bounceEnabled = other->m_bounceEnabled;
    m_inertiaEnabled = other->m_inertiaEnabled;
}

void ScrollView::copyClonedWidgetChildren(Widget* model) {
    ScrollView* other = dynamic_cast<ScrollView*>(model);
    if (!other) {
        DragLayout::copyClonedWidgetChildren(model);
        return;
    }
    // The inner container's children are the view's.
    m_innerContainer->removeAllChildren();
    for (Widget* child : other->m_innerContainer->getWidgetChildren()) {
        Widget* copy = child->clone();
        // This addChild places the copy in the new view's container, matching where the original
        // sits.
        if (copy) addChild(copy, copy->getZOrder(), copy->getTag());
    }
}

}  // namespace engine
