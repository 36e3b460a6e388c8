/*
 * Moves a container node behind a fixed window and turns touches into that motion. A drag passes
 * from ccTouchBegan through ccTouchMoved to setContentOffset; its release hands the last move to
 * deaccelerateScrolling, which runs each frame and finishes in relocateContainer. The offset is
 * stored nowhere but in the container's own position, so code that moves the container directly
 * must also call notifyScrolled. m_animating and m_decelerating each mirror one scheduled callback
 * and must change together with it.
 */
#include "engine/extension/CCScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCCallFuncN.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/actions/CCScaleTo.h"
#include "engine/actions/CCSequence.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDelegate.h"

namespace engine {

namespace {

// The tag of the container's animated move.
const int kScrollViewMoveTag = 0x5c011;
// Deceleration: each frame keeps this much of the previous frame's move and
// stops below kScrollViewStopSpeed points.
const float kScrollViewDecelerate = 0.95f;
// A release at 10 points per frame takes 45 frames to end inside the bounds: 10 * 0.95^45 is about
// 0.99, the first value not above 1.
const float kScrollViewStopSpeed = 1.0f;

// If lo is greater than hi, lo wins.
float scrollClamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

// Content shorter than the view rests at the view's left and top edges.
CCPoint scrollOffsetInBounds(const CCPoint& p, const CCPoint& lo, const CCPoint& hi) {
    // The nesting differs per axis because lo exceeds hi when content is short. With a view of 200
    // and content of 50, lo is 150 and hi is 0: x gives 0 (left edge), y gives 150, which puts the
    // content's top at 200.
    return CCPoint(std::min(std::max(p.x, lo.x), hi.x), std::max(std::min(p.y, hi.y), lo.y));
}

// Checks the ancestors only; the caller tests the view's own flag.
bool scrollViewHasVisibleParents(const CCNode* node) {
    for (const CCNode* p = node->getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    return true;
}

}  // namespace

CCScrollView::CCScrollView() = default;

CCScrollView::~CCScrollView() {
    // Touches still tracked hold a reference each, taken in ccTouchBegan.
    for (CCTouch* t : m_touches) t->release();
    m_touches.clear();
    for (auto& kv : m_scriptHandlers) releaseScriptHandler(kv.second);
    m_scriptHandlers.clear();
}

CCScrollView* CCScrollView::create(const CCSize& viewSize, CCNode* container) {
    CCScrollView* view = new CCScrollView();
    // A new object starts with one reference, so release() on failure destroys it, while
    // autorelease() on success leaves the caller to retain it.
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

CCScrollView* CCScrollView::create() {
    CCScrollView* view = new CCScrollView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool CCScrollView::init() { return initWithViewSize(CCSize(200, 200), nullptr); }

bool CCScrollView::initWithViewSize(const CCSize& viewSize, CCNode* container) {
    if (!CCLayer::init()) return false;
    // The default layer gets its anchor at the corner so that its position equals the scroll
    // offset.
    if (!container) {
        container = CCLayer::create();
        container->ignoreAnchorPointForPosition(false);
        container->setAnchorPoint(CCPoint(0, 0));
    }
    setContainer(container);
    setViewSize(viewSize);
    setTouchMode(kCCTouchesOneByOne);
    // Without swallowing, a touch this view claims can still reach other touch targets.
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

// ---- geometry

void CCScrollView::setViewSize(const CCSize& size) {
    m_viewSize = size;
    // The base method is named explicitly: this class's own setContentSize would resize the
    // container instead of the view.
    CCNode::setContentSize(size);
}

void CCScrollView::setContainer(CCNode* container) {
    // Null is ignored, so a view that has a container never loses it without getting another.
    if (!container || container == m_container) return;
    if (m_container) CCNode::removeChild(m_container, true);
    m_container = container;
    m_container->ignoreAnchorPointForPosition(false);
    m_container->setAnchorPoint(CCPoint(0, 0));
    // The child list holds the container's reference; m_container is a plain pointer beside it.
    // Order -1 draws the container beneath the view's other direct children.
    CCLayer::addChild(m_container, 0, -1);
}

void CCScrollView::setContentSize(const CCSize& size) {
    // Before the container exists there is nothing to size. Afterwards the bounds depend on the
    // new size, so the offset is brought back into them at once, without animation.
    if (m_container) {
        m_container->setContentSize(size);
        relocateContainer(false);
    }
}

CCRect CCScrollView::getViewRect() const {
    // Converts two opposite corners; taking the smaller coordinate and the absolute difference
    // keeps the rectangle valid when a negative scale swaps them.
    CCPoint origin = convertToWorldSpace(CCPoint(0, 0));
    CCPoint corner = convertToWorldSpace(CCPoint(m_viewSize.width, m_viewSize.height));
    return CCRect(std::min(origin.x, corner.x), std::min(origin.y, corner.y), std::fabs(corner.x - origin.x),
                  std::fabs(corner.y - origin.y));
}

bool CCScrollView::isNodeVisible(CCNode* node) const {
    if (!node || !m_container) return false;
    CCPoint offset = getContentOffset();
    float scale = getZoomScale();
    // Maps the view's window back into the container's unscaled space, where the children's boxes
    // live. Offset -100 at scale 2 with a view 200 wide gives a window from 50 to 150.
    CCRect window(-offset.x / scale, -offset.y / scale, m_viewSize.width / scale, m_viewSize.height / scale);
    return window.intersectsRect(node->boundingBox());
}

// ---- offsets

CCPoint CCScrollView::minContainerOffset() const {
    if (!m_container) return CCPoint(0, 0);
    const CCSize& c = m_container->getContentSize();
    // The offset at which the content's far edge meets the view's. A view of 200 over content of
    // 500 gives -300 at scale 1 and -800 at scale 2; content of 100 gives +100, which lies above
    // the maximum of 0.
    return CCPoint(m_viewSize.width - c.width * m_container->getScaleX(),
                   m_viewSize.height - c.height * m_container->getScaleY());
}

CCPoint CCScrollView::maxContainerOffset() const { return CCPoint(0, 0); }

CCPoint CCScrollView::getContentOffset() const { return m_container ? m_container->getPosition() : CCPoint(0, 0); }

void CCScrollView::setContentOffset(const CCPoint& wanted, bool animated) {
    if (!m_container) return;
    CCPoint offset = wanted;
    // A bouncing view accepts offsets out of bounds here; relocateContainer pulls them back later.
    if (!m_bounceable) offset = scrollOffsetInBounds(offset, minContainerOffset(), maxContainerOffset());
    if (animated) {
        setContentOffsetInDuration(offset, kCCScrollViewBounceDuration);
        return;
    }
    m_container->setPosition(offset);
    notifyScrolled();
}

void CCScrollView::setContentOffsetInDuration(const CCPoint& offset, float seconds) {
    if (!m_container) return;
    // Only one tagged move may run, or two actions would both set the position. The offset is used
    // as given, without clamping.
    m_container->stopActionByTag(kScrollViewMoveTag);
    CCFiniteTimeAction* move = CCMoveTo::create(std::max(0.0f, seconds), offset);
    CCFiniteTimeAction* done = CCCallFuncN::create(this, VORN_CALL_NODE(CCScrollView::stoppedAnimatedScroll));
    CCAction* seq = CCSequence::createWithTwoActions(move, done);
    seq->setTag(kScrollViewMoveTag);
    m_container->runAction(seq);
    // A move that replaces a running one keeps the per-frame callback already scheduled.
    if (!m_animating) {
        m_animating = true;
        schedule(VORN_SCHEDULE(CCScrollView::performedAnimatedScroll));
    }
}

void CCScrollView::performedAnimatedScroll(float) {
    // A finger on the content takes over from the animation.
    if (m_dragging) {
        stoppedAnimatedScroll(nullptr);
        return;
    }
    // The action moves the container without going through setContentOffset, so listeners are told
    // from here each frame.
    notifyScrolled();
}

void CCScrollView::stoppedAnimatedScroll(CCNode*) {
    // Reached both from the end of the action sequence and from an interrupted slide, so it stops
    // the action by tag in either case. The last notification reports the position where the
    // content came to rest.
    if (m_container) m_container->stopActionByTag(kScrollViewMoveTag);
    if (m_animating) {
        m_animating = false;
        unschedule(VORN_SCHEDULE(CCScrollView::performedAnimatedScroll));
    }
    notifyScrolled();
}

void CCScrollView::stopScrolling() {
    // Leaves the content where it is, even out of bounds, and tells no listener.
    if (m_decelerating) {
        m_decelerating = false;
        unschedule(VORN_SCHEDULE(CCScrollView::deaccelerateScrolling));
    }
    if (m_container) m_container->stopActionByTag(kScrollViewMoveTag);
    if (m_animating) {
        m_animating = false;
        unschedule(VORN_SCHEDULE(CCScrollView::performedAnimatedScroll));
    }
}

void CCScrollView::relocateContainer(bool animated) {
    if (!m_container) return;
    CCPoint old = m_container->getPosition();
    CCPoint bounded = scrollOffsetInBounds(old, minContainerOffset(), maxContainerOffset());
    CCPoint target = old;
    // Only axes the view scrolls along are corrected; with direction None neither is. An offset
    // already in bounds causes no move and no notification.
    if (m_direction == kCCScrollViewDirectionBoth || m_direction == kCCScrollViewDirectionHorizontal)
        target.x = bounded.x;
    if (m_direction == kCCScrollViewDirectionBoth || m_direction == kCCScrollViewDirectionVertical)
        target.y = bounded.y;
    if (target.x != old.x || target.y != old.y) setContentOffset(target, animated);
}

void CCScrollView::deaccelerateScrolling(float) {
    // Dragging and coasting must not both move the container, so a drag ends the coasting.
    if (m_dragging || !m_container) {
        m_decelerating = false;
        unschedule(VORN_SCHEDULE(CCScrollView::deaccelerateScrolling));
        return;
    }
    CCPoint pos = m_container->getPosition();
    pos.x += m_scrollDistance.x;
    pos.y += m_scrollDistance.y;
    CCPoint lo = minContainerOffset(), hi = maxContainerOffset();
    // For short content lo is above hi, so the lower limit is the smaller of the two. With a view
    // 200 wide over content of 500, x may coast from -350 to 50, a quarter view past either end.
    float minX = std::min(lo.x, hi.x), minY = std::min(lo.y, hi.y);
    if (!m_bounceable) pos = scrollOffsetInBounds(pos, lo, hi);
    // Sets the position directly, since clamping was done above and each frame needs just one
    // notification.
    m_container->setPosition(pos);
    notifyScrolled();
    m_scrollDistance.x *= kScrollViewDecelerate;
    m_scrollDistance.y *= kScrollViewDecelerate;
    // Past the bounds the content stops at once: beyond a quarter view, or
    // where the bounce would carry it further away.
    bool outX = pos.x < minX - m_viewSize.width / 4 || pos.x > hi.x + m_viewSize.width / 4;
    bool outY = pos.y < minY - m_viewSize.height / 4 || pos.y > hi.y + m_viewSize.height / 4;
    bool slow = std::fabs(m_scrollDistance.x) <= kScrollViewStopSpeed &&
                std::fabs(m_scrollDistance.y) <= kScrollViewStopSpeed;
    // The callback is removed before relocateContainer starts its slide, so the two never move the
    // content together. If the content is in bounds, that call does nothing.
    if (slow || outX || outY) {
        m_decelerating = false;
        unschedule(VORN_SCHEDULE(CCScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

void CCScrollView::setZoomScale(float scale) { setZoomScale(scale, false); }

void CCScrollView::setZoomScale(float scale, bool animated) {
    if (!m_container) return;
    // Clamping comes before the comparison, so asking for more than the maximum while already at
    // it changes nothing and tells nobody.
    scale = scrollClamp(scale, m_minScale, m_maxScale);
    if (scale == m_container->getScale()) return;
    if (animated) {
        m_container->runAction(CCScaleTo::create(kCCScrollViewBounceDuration, scale));
    } else {
        m_container->setScale(scale);
    }
    // Listeners hear of the zoom first; the offset is corrected afterwards, because a new scale
    // changes minContainerOffset().
    if (m_delegate) m_delegate->scrollViewDidZoom(this);
    if (int h = getScriptHandler(kScrollViewScriptZoom))
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(h, {ScriptArg::Object(this, getScriptTypeName())});
    relocateContainer(animated);
}

float CCScrollView::getZoomScale() const { return m_container ? m_container->getScale() : 1.0f; }

void CCScrollView::notifyScrolled() {
    retain();  // a handler may remove the view
    if (m_delegate) m_delegate->scrollViewDidScroll(this);
    if (int h = getScriptHandler(kScrollViewScriptScroll))
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(h, {ScriptArg::Object(this, getScriptTypeName())});
    // autorelease() rather than release(): callers such as deaccelerateScrolling go on using
    // members after this returns, so the view must outlive the call.
    autorelease();
}

// ---- touches

CCPoint CCScrollView::touchInContainerParent(CCTouch* touch) const {
    // The container's parent is the view itself, so these points share a space with the
    // container's position and are not affected by its scale or scrolling.
    return convertToNodeSpace(touch->getLocation());
}

bool CCScrollView::ccTouchBegan(CCTouch* touch, CCEvent*) {
    if (!isVisible() || !scrollViewHasVisibleParents(this)) return false;
    // Once a drag has passed the threshold, a second finger is refused until the touches end.
    if (m_touches.size() >= 2 || m_touchMoved) return false;
    if (!getViewRect().containsPoint(touch->getLocation())) return false;
    if (std::find(m_touches.begin(), m_touches.end(), touch) != m_touches.end()) return false;
    touch->retain();
    m_touches.push_back(touch);
    if (m_touches.size() == 1) {
        // The first finger catches moving content and starts with no leftover speed.
        stopScrolling();
        m_touchPoint = touchInContainerParent(touch);
        m_touchMoved = false;
        m_dragging = true;
        m_scrollDistance = CCPoint(0, 0);
    } else {
        // Only a touch that starts with none tracked sets m_dragging, so after two fingers the one
        // left behind does not resume the drag.
        m_dragging = false;  // two fingers: no drag
    }
    return true;
}

void CCScrollView::ccTouchMoved(CCTouch* touch, CCEvent*) {
    if (!isVisible()) return;
    if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end()) return;
    if (m_touches.size() != 1 || !m_dragging) return;
    CCPoint now = touchInContainerParent(touch);
    CCPoint move(now.x - m_touchPoint.x, now.y - m_touchPoint.y);
    // Distance that counts toward the threshold: one axis for a single-axis view, otherwise the
    // straight line. A move of (3, 4) is 5 and waits; (6, 4) is about 7.2 and starts the drag.
    float along;
    switch (m_direction) {
    case kCCScrollViewDirectionVertical: along = move.y; break;
    case kCCScrollViewDirectionHorizontal: along = move.x; break;
    default: along = std::sqrt(move.x * move.x + move.y * move.y); break;
    }
    // m_touchPoint stays at the start while waiting, so small moves add up.
    if (!m_touchMoved && std::fabs(along) < kCCScrollViewDragThreshold) return;
    if (!m_touchMoved) move = CCPoint(0, 0);  // the threshold itself does not scroll
    // Updated before the check of the view's rectangle, so a finger that leaves and comes back
    // does not make the content jump.
    m_touchPoint = now;
    m_touchMoved = true;
    if (!getViewRect().containsPoint(touch->getLocation())) return;
    switch (m_direction) {
    case kCCScrollViewDirectionVertical: move.x = 0; break;
    case kCCScrollViewDirectionHorizontal: move.y = 0; break;
    case kCCScrollViewDirectionNone: move = CCPoint(0, 0); break;
    default: break;
    }
    CCPoint pos = m_container->getPosition();
    // Kept for deaccelerateScrolling, which continues with this move after release.
    m_scrollDistance = move;
    setContentOffset(CCPoint(pos.x + move.x, pos.y + move.y), false);
}

void CCScrollView::ccTouchEnded(CCTouch* touch, CCEvent*) {
    if (!isVisible()) {
        forgetTouch(touch);  // hidden mid-touch: let go, or the view stays stuck dragging
        return;
    }
    auto it = std::find(m_touches.begin(), m_touches.end(), touch);
    if (it == m_touches.end()) return;
    // Only the last finger up has an effect: a drag goes on coasting, while a plain touch slides
    // back content that stopScrolling froze out of bounds.
    if (m_touches.size() == 1) {
        if (m_touchMoved) {
            m_decelerating = true;
            schedule(VORN_SCHEDULE(CCScrollView::deaccelerateScrolling));
        } else {
            relocateContainer(true);
        }
    }
    m_touches.erase(std::find(m_touches.begin(), m_touches.end(), touch));
    touch->release();
    if (m_touches.empty()) {
        // Cleared before the next frame; deaccelerateScrolling would otherwise quit on its first
        // call.
        m_dragging = false;
        m_touchMoved = false;
    }
}

void CCScrollView::ccTouchCancelled(CCTouch* touch, CCEvent*) {
    auto it = std::find(m_touches.begin(), m_touches.end(), touch);
    if (it == m_touches.end()) return;
    m_touches.erase(it);
    touch->release();
    if (m_touches.empty()) {
        m_dragging = false;
        m_touchMoved = false;
        // A cancelled drag does not coast; it only returns to the bounds.
        relocateContainer(true);
    }
}

void CCScrollView::forgetTouch(CCTouch* touch) {
    // Same bookkeeping as a cancelled touch, but the content stays where it is.
    auto it = std::find(m_touches.begin(), m_touches.end(), touch);
    if (it == m_touches.end()) return;
    m_touches.erase(it);
    touch->release();
    if (m_touches.empty()) {
        m_dragging = false;
        m_touchMoved = false;
    }
}

// ---- script handlers

void CCScrollView::registerScriptHandler(int handler, int kind) {
    // The old handler of this kind is released first. Passing 0 therefore just unregisters.
    unregisterScriptHandler(kind);
    if (handler) m_scriptHandlers[kind] = handler;
}

void CCScrollView::unregisterScriptHandler(int kind) {
    auto it = m_scriptHandlers.find(kind);
    if (it == m_scriptHandlers.end()) return;
    int handler = it->second;
    // The entry goes before the handler is released, so the map never names a released handler.
    m_scriptHandlers.erase(it);
    releaseScriptHandler(handler);
}

int CCScrollView::getScriptHandler(int kind) const {
    auto it = m_scriptHandlers.find(kind);
    return it == m_scriptHandlers.end() ? 0 : it->second;
}

// ---- children and drawing

void CCScrollView::addChild(CCNode* child, int zOrder, int tag) {
    if (!child) return;
    // The container itself must become a child of the view; sending it to itself would be wrong.
    // Children added before there is a container also stay on the view.
    if (!m_container || child == m_container) {
        CCLayer::addChild(child, zOrder, tag);
        return;
    }
    m_container->addChild(child, zOrder, tag);
}

void CCScrollView::visit() {
    if (!isVisible()) return;
    if (!m_clippingToBounds) {
        CCLayer::visit();
        return;
    }
    CCClipRecord clip;
    clip.node = this;
    // Clips by the world rectangle alone. Each pushClip needs its popClip once the children have
    // been visited.
    clip.stencilBox = getViewRect();
    clip.hasStencil = false;
    CCDrawLog::pushClip(clip);
    CCLayer::visit();
    CCDrawLog::popClip();
}

}  // namespace engine
