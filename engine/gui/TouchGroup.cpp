/*
 * Routes each touch on a layer to one widget in the tree under its root Layout. When a touch
 * begins, the widgets under the point are collected topmost first and offered it until one
 * accepts; that widget is then stored under the touch's id and gets the later phases. The map owns
 * one reference to the widget and one to the touch, and whichever path removes an entry must give
 * both back. Handlers may change the tree, so membership is checked again before a widget is
 * called.
 */
#include "engine/gui/TouchGroup.h"

#include "engine/base/CCTypeCast.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCEvent.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/Layout.h"
#include "engine/gui/UIHelper.h"
#include "engine/gui/WidgetHitPass.h"

namespace engine {

namespace {
// Appends the touch-enabled widgets under `w` whose hit test contains the
// point, topmost first (children in reverse drawing order before their
// parent). Invisible and disabled widgets are skipped with their subtrees,
// and so are subtrees of a clipping widget that does not contain the point.
void touchGroupCollect(Widget* w, const CCPoint& p, std::vector<Widget*>& out) {
    if (!w->isVisible() || !w->isEnabled()) return;
    bool clipsOut = w->isClippingParent() && !w->containsWorldPoint(p);
    if (!clipsOut) {
        // Sorting first makes the child order match the drawing order, which the reverse walk
        // below relies on.
        w->sortAllChildren();
        const std::vector<CCNode*>& children = w->getChildren();
        const bool hasRenderers = !w->getRendererNodes().empty();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // Children that are not widgets, and widgets serving as the parent's own renderers,
            // are passed over together with whatever lies under them.
            Widget* c = cachedCast<Widget>(*it);
            if (c && !(hasRenderers && w->isRendererNode(c))) touchGroupCollect(c, p, out);
        }
    }
    // The parent is added after its children, so the front of the list is the topmost hit. If a
    // root holds A and then B, and all three contain the point, the order is B, A, root.
    if (w->isTouchEnabled() && w->hitTest(p)) out.push_back(w);
}
}  // namespace

TouchGroup::TouchGroup() = default;

TouchGroup::~TouchGroup() {
    // Gives the references back without calling any handler; cancelling is done by onExit.
    releaseAllTouches();
    safeRelease(m_rootWidget);
}

TouchGroup* TouchGroup::create() {
    TouchGroup* group = new TouchGroup();
    return autoreleasedIf(group, group->init());
}

bool TouchGroup::init() {
    if (!CCLayer::init()) return false;
    if (!m_rootWidget) {
        m_rootWidget = Layout::create();
        if (!m_rootWidget) return false;
        // A reference of the group's own, besides the one the child list holds, keeps m_rootWidget
        // valid until the destructor releases it.
        m_rootWidget->retain();
        m_rootWidget->setSize(getContentSize());
        addChild(m_rootWidget);
    }
    setTouchMode(kCCTouchesOneByOne);
    setTouchEnabled(true);
    return true;
}

void TouchGroup::setContentSize(const CCSize& size) {
    CCLayer::setContentSize(size);
    // The size can be set before the root exists; init then gives the new root the layer's current
    // size.
    if (m_rootWidget) m_rootWidget->setSize(size);
}

void TouchGroup::onEnter() { CCLayer::onEnter(); }

void TouchGroup::onExit() {
    CCLayer::onExit();
    // Touches held now never get their later phases: cancel them.
    std::map<int, HeldTouch> held;
    // The map is emptied before any handler runs, so a handler that asks about or releases touches
    // cannot disturb this loop. The references the map held are given back at the end of each
    // pass.
    held.swap(m_touchTargets);
    retain();
    for (auto& entry : held) {
        Widget* w = entry.second.widget;
        if (holdsInTree(w)) w->onTouchCancelled(entry.second.touch, CCEvent::create());
        w->autorelease();
        entry.second.touch->autorelease();
    }
    autorelease();
}

void TouchGroup::registerWithTouchDispatcher() {
    // The last argument makes the dispatcher swallow a claimed touch, so delegates behind this one
    // do not receive it.
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), true);
}

void TouchGroup::unregisterWithTouchDispatcher() {
    CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
}

// ---- widgets

void TouchGroup::addWidget(Widget* widget) {
    if (widget && m_rootWidget) m_rootWidget->addChild(widget);
}

void TouchGroup::removeWidget(Widget* widget) {
    if (widget && m_rootWidget) m_rootWidget->removeChild(widget, true);
}

void TouchGroup::clear() {
    if (m_rootWidget) m_rootWidget->removeAllChildren();
}

Widget* TouchGroup::getWidgetByName(const char* name) const { return UIHelper::seekWidgetByName(m_rootWidget, name); }

Widget* TouchGroup::getWidgetByTag(int tag) const { return UIHelper::seekWidgetByTag(m_rootWidget, tag); }

Widget* TouchGroup::getTouchedWidget(int touchId) const {
    auto it = m_touchTargets.find(touchId);
    return it == m_touchTargets.end() ? nullptr : it->second.widget;
}

Widget* TouchGroup::findTouchTarget(const CCPoint& worldPoint) const {
    if (!m_rootWidget) return nullptr;
    std::vector<Widget*> hits;
    {
        WidgetHitPass pass;
        touchGroupCollect(m_rootWidget, worldPoint, hits);
    }
    // This is the first widget that would be offered the touch, not necessarily the one that takes
    // it, since its onTouchBegan may refuse.
    return hits.empty() ? nullptr : hits.front();
}

bool TouchGroup::holdsInTree(Widget* widget) const {
    // Climbs the parent links, so a widget at any depth counts, and a null widget gives false.
    for (const CCNode* n = widget; n; n = n->getParent())
        if (n == this) return true;
    return false;
}

void TouchGroup::releaseTouch(int touchId) {
    auto it = m_touchTargets.find(touchId);
    if (it == m_touchTargets.end()) return;
    // Copied out because erasing destroys the entry. Autorelease, rather than release, leaves the
    // widget and touch usable by code still running on them.
    HeldTouch held = it->second;
    m_touchTargets.erase(it);
    held.widget->autorelease();
    held.touch->autorelease();
}

void TouchGroup::releaseAllTouches() {
    std::map<int, HeldTouch> held;
    held.swap(m_touchTargets);
    for (auto& entry : held) {
        entry.second.widget->release();
        entry.second.touch->release();
    }
}

// ---- touches

bool TouchGroup::dispatchTouchBegan(CCTouch* touch, CCEvent* event) {
    if (!touch || !m_rootWidget) return false;
    // A hold left under the same id is dropped first, even if nobody takes the new touch.
    releaseTouch(touch->getID());
    for (const CCNode* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;  // a hidden layer takes no touches
    std::vector<Widget*> hits;
    {
        // The braces end the pass before the first handler is called.
        WidgetHitPass pass;
        touchGroupCollect(m_rootWidget, touch->getLocation(), hits);
    }
    if (hits.empty()) return false;
    // Candidates stay alive while they are offered the touch (a handler may
    // change the tree).
    for (Widget* w : hits) w->retain();
    Widget* holder = nullptr;
    for (Widget* w : hits) {
        // A widget offered the touch earlier may have refused it and still removed this one from
        // the tree.
        if (!holdsInTree(w)) continue;
        if (w->onTouchBegan(touch, event)) {
            holder = w;
            break;
        }
    }
    if (holder) {
        // These two references belong to the map entry and are separate from the temporary ones on
        // the candidates, which are given back below.
        holder->retain();
        touch->retain();
        // A handler may have led to another hold under this id in the meantime; overwriting that
        // entry would lose its two references.
        releaseTouch(touch->getID());
        HeldTouch held;
        held.widget = holder;
        held.touch = touch;
        m_touchTargets[touch->getID()] = held;
    }
    for (Widget* w : hits) w->autorelease();
    return holder != nullptr;
}

bool TouchGroup::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    retain();
    bool claimed = dispatchTouchBegan(touch, event);
    autorelease();
    return claimed;
}

void TouchGroup::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    if (!touch) return;
    Widget* w = getTouchedWidget(touch->getID());
    if (!w) return;
    // A widget that has left the tree loses the touch here, so the later phases find no holder and
    // are not delivered to it even if it is added back.
    if (!holdsInTree(w)) {
        releaseTouch(touch->getID());
        return;
    }
    retain();
    // The handler may release this touch and with it the map's reference, so the call needs one of
    // its own.
    w->retain();
    w->onTouchMoved(touch, event);
    w->autorelease();
    autorelease();
}

void TouchGroup::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    if (!touch) return;
    auto it = m_touchTargets.find(touch->getID());
    if (it == m_touchTargets.end()) return;
    HeldTouch held = it->second;  // the map's references move here
    // Erased before the handler runs, so getTouchedWidget already returns null inside it and the
    // same id can be held afresh. The references taken over from the map are given back below,
    // whether or not the widget was still in the tree.
    m_touchTargets.erase(it);
    retain();
    if (holdsInTree(held.widget)) held.widget->onTouchEnded(touch, event);
    held.widget->autorelease();
    held.touch->autorelease();
    autorelease();
}

void TouchGroup::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    if (!touch) return;
    auto it = m_touchTargets.find(touch->getID());
    if (it == m_touchTargets.end()) return;
    HeldTouch held = it->second;
    m_touchTargets.erase(it);
    retain();
    // A widget no longer under this group is not told of the cancel, but its references are still
    // given back.
    if (holdsInTree(held.widget)) held.widget->onTouchCancelled(touch, event);
    held.widget->autorelease();
    held.touch->autorelease();
    autorelease();
}

void TouchGroup::ccTouchesBegan(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesBegan(touches, event); }
void TouchGroup::ccTouchesMoved(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesMoved(touches, event); }
void TouchGroup::ccTouchesEnded(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesEnded(touches, event); }
void TouchGroup::ccTouchesCancelled(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesCancelled(touches, event); }

}  // namespace engine
