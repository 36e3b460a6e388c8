/*
 * Keeps a widget's size and position in step with its parent, turns touches into press states and
 * listener calls, and answers hit tests. Size changes go through applyContentSize, which lays the
 * widget children out again and then tells the parent widget. A touch runs from onTouchBegan
 * through moves to an end or a cancel; each step updates the focus, reports to the widget
 * ancestors and then fires the listener. Renderer nodes are children too, but are listed apart so
 * that searches, clearing and layout pass over them. Hit tests walk the ancestors, or share that
 * work through a per-thread pass while one is open.
 */
#include "engine/gui/Widget.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/base/CCTypeCast.h"

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"
#include "engine/gui/LayoutParameter.h"
#include "engine/gui/WidgetHitPass.h"
#include "engine/scene/CCClippingNode.h"

namespace engine {

Widget::Widget() = default;

// The listener targets are not released here, because addTouchEventListener and
// addClickEventListener store them without a retain.
Widget::~Widget() {
    releaseScriptHandler(m_touchScriptHandler);
    releaseScriptHandler(m_clickScriptHandler);
    safeRelease(m_linearParameter);
    safeRelease(m_relativeParameter);
    safeRelease(m_noneParameter);
}

Widget* Widget::create() {
    Widget* widget = new Widget();
    return autoreleasedIf(widget, widget->init());
}

bool Widget::init() {
    if (!CCNodeRGBA::init()) return false;
    // Comes before setBright, which runs a press-state hook: a subclass's hook may need the nodes
    // that its initRenderer made.
    initRenderer();
    setBright(true);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    return true;
}

std::string Widget::getDescription() const { return "Widget"; }

// ---- tree

void Widget::addChild(CCNode* child, int zOrder, int tag) {
    if (!child || child->getParent()) {
        CCNodeRGBA::addChild(child, zOrder, tag);  // logs the refusal
        return;
    }
    CCNodeRGBA::addChild(child, zOrder, tag);
    // Only a child that really ended up here is laid out; any other would be measured against the
    // wrong parent.
    if (child->getParent() != this) return;
    // A node added here is never one of this widget's renderer nodes.
    if (Widget* w = cachedCast<Widget>(child)) w->updateSizeAndPosition(getSize());
}

// Both lists hold plain pointers. An entry left behind after a removal would dangle, and a later
// node at the same address could pass for a renderer node.
void Widget::forgetChildNode(CCNode* child) {
    auto drop = [child](std::vector<CCNode*>& list) {
        auto it = std::find(list.begin(), list.end(), child);
        if (it != list.end()) list.erase(it);
    };
    drop(m_nodes);
    drop(m_rendererNodes);
}

void Widget::removeChild(CCNode* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    child->retain();  // the removal may release the last reference
    CCNodeRGBA::removeChild(child, cleanup);
    // The entry goes only once the child has left; a child still parented here keeps it.
    if (child->getParent() != this) forgetChildNode(child);
    child->release();
}

void Widget::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// Spares renderer nodes, so the widget keeps its own look, but takes nodes from addNode along with
// the ordinary children. The victims are gathered first because detaching changes the child list.
void Widget::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<CCNode*> victims;
    for (CCNode* c : getChildren())
        if (!isRendererNode(c)) victims.push_back(c);
    if (victims.empty()) return;
    // The loop after the detach still asks each victim for its parent, so the snapshot is made
    // before it and lives to the end of the function.
    ChildrenSnapshot keep(victims);
    detachChildren(victims, cleanup);
    for (CCNode* c : victims)
        if (c->getParent() != this) forgetChildNode(c);
}

Widget* Widget::getWidgetParent() const { return cachedCast<Widget>(getParent()); }

// Gives null for a widget that serves its parent as a renderer node, so the parts a widget is
// built from stay out of name, tag and child searches. Under a parent that is not a widget, any
// widget passes.
Widget* Widget::asWidgetChild(CCNode* node) {
    Widget* w = cachedCast<Widget>(node);
    if (!w) return nullptr;
    if (Widget* parent = cachedCast<Widget>(node->getParent()))
        if (parent->isRendererNode(node)) return nullptr;
    return w;
}

Widget* Widget::getChildByName(const char* name) const {
    if (!name) return nullptr;
    for (CCNode* c : getChildren())
        if (Widget* w = asWidgetChild(c))
            if (w->m_name == name) return w;
    return nullptr;
}

Widget* Widget::getWidgetChildByTag(int tag) const {
    for (CCNode* c : getChildren())
        if (Widget* w = asWidgetChild(c))
            if (w->getTag() == tag) return w;
    return nullptr;
}

// Builds a new list on each call, so a caller can add or remove children while walking it. The
// pointers in it are not retained.
std::vector<Widget*> Widget::getWidgetChildren() const {
    std::vector<Widget*> out;
    for (CCNode* c : getChildren())
        if (Widget* w = asWidgetChild(c)) out.push_back(w);
    return out;
}

unsigned int Widget::getWidgetChildrenCount() const {
    unsigned int n = 0;
    for (CCNode* c : getChildren())
        if (asWidgetChild(c)) ++n;
    return n;
}

// A null node still goes to the full overload, which logs it; the conditionals only keep it from
// being read here.
void Widget::addNode(CCNode* node) { addNode(node, node ? node->getZOrder() : 0, node ? node->getTag() : -1); }
void Widget::addNode(CCNode* node, int zOrder) { addNode(node, zOrder, node ? node->getTag() : -1); }

void Widget::addNode(CCNode* node, int zOrder, int tag) {
    if (!node) {
        log("Widget::addNode: node is null");
        return;
    }
    CCNodeRGBA::addChild(node, zOrder, tag);
    if (node->getParent() == this) m_nodes.push_back(node);
}

CCNode* Widget::getNodeByTag(int tag) const {
    for (CCNode* n : m_nodes)
        if (n->getTag() == tag) return n;
    return nullptr;
}

// Acts only on nodes listed by addNode and ignores other children. The entry in m_nodes is dropped
// by removeChild.
void Widget::removeNode(CCNode* node) {
    if (node && std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end()) removeChild(node, true);
}

void Widget::removeNodeByTag(int tag) {
    if (CCNode* n = getNodeByTag(tag)) removeNode(n);
}

void Widget::removeAllNodes() {
    // Walks a copy, since each removeNode erases from m_nodes and would upset the iteration. An
    // entry that an earlier removal already took out fails the lookup in removeNode, which
    // compares pointers without reading the node.
    std::vector<CCNode*> nodes = m_nodes;
    for (CCNode* n : nodes) removeNode(n);
}

void Widget::addRendererNode(CCNode* node, int zOrder) {
    if (!node) {
        log("Widget::addRendererNode: node is null");
        return;
    }
    CCNodeRGBA::addChild(node, zOrder, node->getTag());
    if (node->getParent() == this) m_rendererNodes.push_back(node);
}

void Widget::removeRendererNode(CCNode* node, bool cleanup) {
    if (isRendererNode(node)) removeChild(node, cleanup);
}

bool Widget::isRendererNode(const CCNode* node) const {
    return node && std::find(m_rendererNodes.begin(), m_rendererNodes.end(), node) != m_rendererNodes.end();
}

// ---- renderer

void Widget::initRenderer() {}
CCNode* Widget::getVirtualRenderer() { return this; }
// The plain widget has no renderer to measure, so it reports the custom size; in setSize and
// applySizePercent both choices then give the same result.
CCSize Widget::getVirtualRendererSize() const { return m_customSize; }

// ---- geometry

CCSize Widget::parentSizeForPercent() const {
    CCNode* parent = getParent();
    // With no parent the size is empty, and the callers' checks for a side above zero keep it from
    // being used as a divisor.
    return parent ? parent->getContentSize() : CCSize();
}

void Widget::applyContentSize(const CCSize& size) {
    CCNodeRGBA::setContentSize(size);
    sizeChanged();
}

// The order matters: widget children are updated first, then onSizeChanged runs with their new
// sizes in place, and the parent hears last. A percent-sized child comes back through this same
// method, so onChildLayoutChanged can run on this widget several times before its own
// onSizeChanged does.
void Widget::sizeChanged() {
    const CCSize& size = getSize();
    for (CCNode* c : getChildren())
        if (Widget* w = cachedCast<Widget>(c))
            if (!isRendererNode(c)) w->updateSizeAndPosition(size);
    onSizeChanged();
    if (Widget* parent = getWidgetParent())
        if (!parent->isRendererNode(this)) parent->onChildLayoutChanged();
}

void Widget::onSizeChanged() {}

void Widget::updateContentSizeWithTextureSize(const CCSize& size) {
    applyContentSize(m_ignoreSize ? size : m_customSize);
}

// Also records the size as a share of the parent, so that a later switch to SIZE_PERCENT starts
// from the same size: width 50 in a parent 200 wide stores 0.25, and 200 * 0.25 gives 50 again.
// While m_ignoreSize is set the custom size is only remembered, and the renderer's size is
// applied.
void Widget::setSize(const CCSize& size) {
    m_customSize = size;
    CCSize parentSize = parentSizeForPercent();
    if (getParent()) {
        if (parentSize.width > 0) m_sizePercent.x = m_customSize.width / parentSize.width;
        if (parentSize.height > 0) m_sizePercent.y = m_customSize.height / parentSize.height;
    }
    applyContentSize(m_ignoreSize ? getVirtualRendererSize() : m_customSize);
}

void Widget::setSizeType(SizeType type) {
    m_sizeType = type;
    if (getParent()) updateSizeAndPosition();
}

// In absolute mode the value is only stored, and the next updateSizeAndPosition there recomputes
// it from m_customSize. In percent mode without a parent it waits until the widget is added or
// enters.
void Widget::setSizePercent(const CCPoint& percent) {
    m_sizePercent = percent;
    if (getParent() && m_sizeType == SIZE_PERCENT) applySizePercent(parentSizeForPercent());
}

void Widget::applySizePercent(const CCSize& parentSize) {
    CCSize size(parentSize.width * m_sizePercent.x, parentSize.height * m_sizePercent.y);
    // Kept as the custom size too, so that going back to absolute mode holds the last computed
    // size. A parent of 300 x 100 with percentages 0.5 and 1 gives 150 x 100.
    m_customSize = size;
    applyContentSize(m_ignoreSize ? getVirtualRendererSize() : m_customSize);
}

void Widget::setPosition(const CCPoint& position) {
    // A position set directly rewrites the percentages, even in percent mode, so the next layout
    // keeps the widget where it was put: x 30 in a parent 120 wide stores 0.25. While
    // m_positionFromPercent is up the percentages are the source and stay as they are.
    if (!m_positionFromPercent && getParent()) {
        CCSize parentSize = parentSizeForPercent();
        if (parentSize.width > 0) m_positionPercent.x = position.x / parentSize.width;
        if (parentSize.height > 0) m_positionPercent.y = position.y / parentSize.height;
    }
    CCNodeRGBA::setPosition(position);
}

void Widget::setPositionType(PositionType type) {
    m_positionType = type;
    if (getParent()) updateSizeAndPosition();
}

void Widget::setPositionPercent(const CCPoint& percent) {
    m_positionPercent = percent;
    if (getParent() && m_positionType == POSITION_PERCENT) applyPositionPercent(parentSizeForPercent());
}

// An axis on which the parent has no length keeps its present coordinate instead of collapsing to
// zero.
void Widget::applyPositionPercent(const CCSize& parentSize) {
    CCPoint p = getPosition();
    if (parentSize.width > 0) p.x = parentSize.width * m_positionPercent.x;
    if (parentSize.height > 0) p.y = parentSize.height * m_positionPercent.y;
    // Raised just around the base call, so that a position coming back through Widget::setPosition
    // would not be turned into percentages again.
    m_positionFromPercent = true;
    CCNodeRGBA::setPosition(p);
    m_positionFromPercent = false;
}

void Widget::updateSizeAndPosition() { updateSizeAndPosition(parentSizeForPercent()); }

// Size and position are handled separately, each in one direction: percent mode computes the value
// from the percentage, absolute mode refreshes the percentage from the value. If the parent grows
// from 100 to 200, a width of 50 stays 50 in absolute mode and its share drops from 0.5 to 0.25;
// in percent mode the share stays 0.5 and the width becomes 100.
void Widget::updateSizeAndPosition(const CCSize& parentSize) {
    if (m_sizeType == SIZE_PERCENT) {
        applySizePercent(parentSize);
    } else {
        if (parentSize.width > 0) m_sizePercent.x = m_customSize.width / parentSize.width;
        if (parentSize.height > 0) m_sizePercent.y = m_customSize.height / parentSize.height;
    }
    if (m_positionType == POSITION_PERCENT) {
        applyPositionPercent(parentSize);
    } else {
        const CCPoint& p = getPosition();
        if (parentSize.width > 0) m_positionPercent.x = p.x / parentSize.width;
        if (parentSize.height > 0) m_positionPercent.y = p.y / parentSize.height;
    }
}

// m_customSize is untouched while the content size is ignored, so turning this off brings back the
// last size that was set.
void Widget::ignoreContentAdaptWithSize(bool ignore) {
    m_ignoreSize = ignore;
    applyContentSize(m_ignoreSize ? getVirtualRendererSize() : m_customSize);
}

// While scale9 is on, a request to ignore the size is only noted in prevIgnore and takes effect
// when scale9SwitchedIgnoreSize turns scale9 off. The base version is called by name, so a
// subclass override that forwards here is not entered again.
void Widget::scale9IgnoreContentAdaptWithSize(bool scale9Enabled, bool ignore, bool* prevIgnore) {
    if (!scale9Enabled || !ignore) Widget::ignoreContentAdaptWithSize(ignore);
    *prevIgnore = ignore;
}

void Widget::scale9SwitchedIgnoreSize(bool scale9Enabled, bool* prevIgnore) {
    if (scale9Enabled) {
        // Held across the call and written back, because applying a size runs virtual hooks that
        // could change the remembered choice.
        bool keep = *prevIgnore;
        Widget::ignoreContentAdaptWithSize(false);
        *prevIgnore = keep;
    } else {
        Widget::ignoreContentAdaptWithSize(*prevIgnore);
    }
}

// Works in the parent's space from anchor and scale; rotation plays no part. Position 100, anchor
// 0.5, width 40 and scale 2 give a left edge of 100 - 40 = 60 and a right edge of 60 + 80 = 140.
// With scale -2 the two change places.
float Widget::getLeftInParent() const {
    return getPosition().x - getAnchorPoint().x * getSize().width * getScaleX();
}
float Widget::getBottomInParent() const {
    return getPosition().y - getAnchorPoint().y * getSize().height * getScaleY();
}
float Widget::getRightInParent() const { return getLeftInParent() + getSize().width * getScaleX(); }
float Widget::getTopInParent() const { return getBottomInParent() + getSize().height * getScaleY(); }

// Gives the world position of the anchor point, not of the lower left corner.
CCPoint Widget::getWorldPosition() const { return convertToWorldSpace(getAnchorPointInPoints()); }

// ---- state

void Widget::setTouchEnabled(bool enabled) { CCNodeRGBA::setTouchEnabled(enabled); }

// The flag is recorded even when the widget is disabled or not bright; only the look then stays
// the disabled one. onTouchEnded reads the flag to choose between release and cancel.
void Widget::setFocused(bool focused) {
    if (focused == m_focus) return;
    m_focus = focused;
    if (m_bright && m_enabled)
        setBrightStyle(m_focus ? BRIGHT_HIGHLIGHT : BRIGHT_NORMAL);
    else
        onPressStateChangedToDisabled();
}

void Widget::setBright(bool bright) {
    m_bright = bright;
    if (m_bright && m_enabled) {
        // setBrightStyle does nothing when the style is unchanged. After the disabled look the
        // stored style may equal the one wanted now, so it is reset to make the hook run and
        // redraw.
        m_brightStyle = BRIGHT_NONE;
        setBrightStyle(m_focus ? BRIGHT_HIGHLIGHT : BRIGHT_NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style) {
    if (m_brightStyle == style) return;
    m_brightStyle = style;
    switch (style) {
        case BRIGHT_NORMAL: onPressStateChangedToNormal(); break;
        case BRIGHT_HIGHLIGHT: onPressStateChangedToPressed(); break;
        default: break;
    }
}

void Widget::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    // Cleared directly, as setBright below picks the look for both changes at once. A touch that
    // ends next, with no move in between, is therefore reported as cancelled.
    if (!m_enabled) m_focus = false;
    // m_bright itself is not changed by disabling, so enabling again restores the look that was
    // asked for.
    setBright(m_bright);
}

bool Widget::isVisibleInTree() const {
    for (const CCNode* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// ---- layout parameters

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    // Each type has its own slot, so a widget can carry a linear and a relative parameter at once,
    // and a new one replaces only its own kind. Since null is ignored, a slot can be replaced here
    // but not emptied.
    if (!parameter) return;
    switch (parameter->getLayoutType()) {
        case LAYOUT_PARAMETER_LINEAR: setRetained(m_linearParameter, parameter); break;
        case LAYOUT_PARAMETER_RELATIVE: setRetained(m_relativeParameter, parameter); break;
        default: setRetained(m_noneParameter, parameter); break;
    }
    if (Widget* parent = getWidgetParent()) parent->onChildLayoutChanged();
}

LayoutParameter* Widget::getLayoutParameter(LayoutParameterType type) const {
    switch (type) {
        case LAYOUT_PARAMETER_LINEAR: return m_linearParameter;
        case LAYOUT_PARAMETER_RELATIVE: return m_relativeParameter;
        default: return m_noneParameter;
    }
}

// ---- hit testing

namespace {

// What a hit pass knows of one parent: its world transform, and whether the
// parent and all its ancestors let a point through (clipping widgets and
// stencil clipping nodes that do not contain it stop it).
struct WidgetHitParent {
    const CCNode* node;
    Transform2D world;
    bool passes;
};

// Serves one point: the passes flags in the entries hold for that point only. Entries are not
// refreshed once made, so nodes must not move or change parents while a pass is open.
struct WidgetHitPassState {
    CCPoint point;
    bool pointKnown = false;
    std::vector<WidgetHitParent> parents;
    std::unordered_map<const CCNode*, size_t> index;  // node -> its entry in parents
    size_t last = 0;                                   // the entry asked for last
};

// Owned by the WidgetHitPass that opened it; null when none is open on this thread.
thread_local WidgetHitPassState* t_widgetHitPass = nullptr;

// Whether `n` itself lets the point through to its descendants.
bool widgetHitNodePasses(const CCNode* n, const Transform2D& world, const CCPoint& p) {
    CCNode* node = const_cast<CCNode*>(n);
    if (Widget* w = cachedCast<Widget>(node)) {
        if (!w->isClippingParent()) return true;
        const CCSize& s = w->getContentSize();
        // The point is taken into the widget's own space, so the box test also holds for rotated
        // or scaled parents.
        return CCRect(0, 0, s.width, s.height).containsPoint(world.inverted().apply(p));
    }
    // A stencil stops the point only when it is present, not inverted, and its world box lies
    // elsewhere. The box is tested, not the stencil's shape.
    if (CCClippingNode* clip = cachedCast<CCClippingNode>(node))
        return !(clip->getStencil() && !clip->isInverted() && !clip->stencilWorldBox().containsPoint(p));
    return true;
}

// The pass's entry for `node` (made on first use, with its ancestors'), or
// null for no node.
const WidgetHitParent* widgetHitParentOf(WidgetHitPassState& pass, const CCNode* node, const CCPoint& p) {
    if (!node) return nullptr;
    // Siblings tested one after another share a parent, so the last entry is tried before the map.
    // The size check covers the empty list, where last is 0.
    if (pass.last < pass.parents.size() && pass.parents[pass.last].node == node) return &pass.parents[pass.last];
    auto known = pass.index.find(node);
    if (known != pass.index.end()) {
        pass.last = known->second;
        return &pass.parents[pass.last];
    }
    // Ancestors are entered before their descendants. The pointer leads into the vector and is
    // used up before the push_back below, which can move the entries; for the same reason a
    // returned pointer holds only until the next entry is added.
    const WidgetHitParent* up = widgetHitParentOf(pass, node->getParent(), p);
    Transform2D world = up ? up->world.concat(node->nodeToParentTransform()) : node->nodeToParentTransform();
    // One blocking ancestor blocks the whole subtree, and the node's own test is then skipped.
    bool passes = (!up || up->passes) && widgetHitNodePasses(node, world, p);
    pass.last = pass.parents.size();
    pass.index.emplace(node, pass.last);
    pass.parents.push_back(WidgetHitParent{node, world, passes});
    return &pass.parents.back();
}

// The open pass for the point, or null (no pass, or a point other than the
// one the pass has worked out).
WidgetHitPassState* widgetHitPassFor(const CCPoint& p) {
    WidgetHitPassState* pass = t_widgetHitPass;
    if (!pass) return nullptr;
    // A pass opens without a point and adopts the first one asked about. The comparison is exact,
    // so any other point makes the caller do the full walk, which is slower but gives its own
    // answer.
    if (!pass->pointKnown) {
        pass->point = p;
        pass->pointKnown = true;
    } else if (!(pass->point.x == p.x && pass->point.y == p.y)) {
        return nullptr;
    }
    return pass;
}

}  // namespace

WidgetHitPass::WidgetHitPass() {
    // A pass opened inside another shares the outer one's state. m_opened stays unset in the inner
    // one, so its destructor leaves the state for the outer one to delete.
    if (t_widgetHitPass) return;
    t_widgetHitPass = new WidgetHitPassState();
    m_opened = true;
}

WidgetHitPass::~WidgetHitPass() {
    if (!m_opened) return;
    delete t_widgetHitPass;
    t_widgetHitPass = nullptr;
}

bool Widget::containsWorldPoint(const CCPoint& worldPoint) const {
    const CCSize& s = getContentSize();
    if (WidgetHitPassState* pass = widgetHitPassFor(worldPoint)) {
        // The pass is asked for the parent and this widget's transform is joined on here, so
        // testing a leaf adds no entry for it.
        const WidgetHitParent* up = widgetHitParentOf(*pass, getParent(), worldPoint);
        Transform2D world = up ? up->world.concat(nodeToParentTransform()) : nodeToParentTransform();
        return CCRect(0, 0, s.width, s.height).containsPoint(world.inverted().apply(worldPoint));
    }
    return CCRect(0, 0, s.width, s.height).containsPoint(convertToNodeSpace(worldPoint));
}

bool Widget::clippingParentAreaContainPoint(const CCPoint& worldPoint) const {
    if (WidgetHitPassState* pass = widgetHitPassFor(worldPoint)) {
        const WidgetHitParent* up = widgetHitParentOf(*pass, getParent(), worldPoint);
        return !up || up->passes;
    }
    // Applies the same rules as widgetHitNodePasses, one ancestor at a time; a change to either
    // must be made in both, or results would depend on whether a pass is open.
    for (CCNode* n = getParent(); n; n = n->getParent()) {
        if (Widget* w = cachedCast<Widget>(n)) {
            if (w->isClippingParent() && !w->containsWorldPoint(worldPoint)) return false;
        } else if (CCClippingNode* clip = cachedCast<CCClippingNode>(n)) {
            if (clip->getStencil() && !clip->isInverted() && !clip->stencilWorldBox().containsPoint(worldPoint))
                return false;
        }
    }
    return true;
}

// Purely geometric: visibility, the enabled state and touch-enabling are for the caller to check.
// The ancestors are examined only if the widget's own box contains the point.
bool Widget::hitTest(const CCPoint& worldPoint) const {
    return containsWorldPoint(worldPoint) && clippingParentAreaContainPoint(worldPoint);
}

// ---- touches

void Widget::reportToParent(int phase, const CCPoint& point) {
    if (Widget* parent = getWidgetParent()) parent->checkChildInfo(phase, this, point);
}

// Relays the report upward with the original sender, so it reaches each widget ancestor until an
// override stops passing it on or a parent is not a widget.
void Widget::checkChildInfo(int phase, Widget* sender, const CCPoint& point) {
    if (Widget* parent = getWidgetParent()) parent->checkChildInfo(phase, sender, point);
}

bool Widget::onTouchBegan(CCTouch* touch, CCEvent* event) {
    (void)event;
    m_touchStartPos = touch ? touch->getLocation() : CCPoint();
    m_touchMovePos = m_touchStartPos;
    m_hit = touch && m_enabled && isTouchEnabled() && hitTest(m_touchStartPos);
    if (!m_hit) return false;
    // A listener or ancestor may drop the last outside reference. The matching autorelease, unlike
    // a release, also puts off the drop until after this method has returned.
    retain();
    // Set before the reports, so that ancestors and the listener already find the widget pressed.
    setFocused(true);
    reportToParent(WIDGET_TOUCH_PHASE_BEGAN, m_touchStartPos);
    pushDownEvent();
    autorelease();
    return true;
}

void Widget::onTouchMoved(CCTouch* touch, CCEvent* event) {
    (void)event;
    retain();
    m_touchMovePos = touch ? touch->getLocation() : m_touchMovePos;
    // Dragging off the widget clears the focus and dragging back restores it. The last value
    // decides how onTouchEnded reports the touch.
    setFocused(hitTest(m_touchMovePos));
    reportToParent(WIDGET_TOUCH_PHASE_MOVED, m_touchMovePos);
    moveEvent();
    autorelease();
}

void Widget::onTouchEnded(CCTouch* touch, CCEvent* event) {
    (void)event;
    retain();
    m_touchEndPos = touch ? touch->getLocation() : m_touchMovePos;
    // Read before setFocused clears it. The end point is not hit-tested: what counts is where the
    // last move, or the beginning, left the focus.
    bool focused = m_focus;
    setFocused(false);
    m_hit = false;
    reportToParent(WIDGET_TOUCH_PHASE_ENDED, m_touchEndPos);
    if (focused)
        releaseUpEvent();
    else
        cancelUpEvent();
    autorelease();
}

// Ignores the focus, unlike onTouchEnded: even with the finger still over the widget, the listener
// gets a cancel and no click follows.
void Widget::onTouchCancelled(CCTouch* touch, CCEvent* event) {
    (void)event;
    retain();
    m_touchEndPos = touch ? touch->getLocation() : m_touchMovePos;
    setFocused(false);
    m_hit = false;
    reportToParent(WIDGET_TOUCH_PHASE_CANCELED, m_touchEndPos);
    cancelUpEvent();
    autorelease();
}

// ---- listeners and events

void Widget::addTouchEventListener(CCObject* target, SEL_TouchEvent selector) {
    // A native listener and a script handler exclude each other, and the last one set wins. Target
    // and selector are stored as a pair, so passing null for either clears both. The target is not
    // retained and has to outlive its registration.
    releaseScriptHandler(m_touchScriptHandler);
    m_touchEventListener = selector ? target : nullptr;
    m_touchEventSelector = target ? selector : nullptr;
}

void Widget::addClickEventListener(CCObject* target, SEL_ClickEvent selector) {
    releaseScriptHandler(m_clickScriptHandler);
    m_clickEventListener = selector ? target : nullptr;
    m_clickEventSelector = target ? selector : nullptr;
}

void Widget::addTouchEventScriptListener(int handler) {
    m_touchEventListener = nullptr;
    m_touchEventSelector = nullptr;
    // Releasing the old handler first would free the very one about to be kept.
    if (handler == m_touchScriptHandler) return;
    releaseScriptHandler(m_touchScriptHandler);
    m_touchScriptHandler = handler;
}

void Widget::addClickEventScriptListener(int handler) {
    m_clickEventListener = nullptr;
    m_clickEventSelector = nullptr;
    if (handler == m_clickScriptHandler) return;
    releaseScriptHandler(m_clickScriptHandler);
    m_clickScriptHandler = handler;
}

// The widget is put ahead of the extra arguments: a touch event passes the widget and the event
// type, a click the widget alone. With no handler or no script engine the result is 0.
int Widget::invokeWidgetScript(int handler, const std::vector<ScriptArg>& extraArgs) {
    if (!handler) return 0;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine) return 0;
    std::vector<ScriptArg> args;
    args.reserve(extraArgs.size() + 1);
    args.push_back(ScriptArg::Object(this, getScriptTypeName()));
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    retain();
    int result = engine->invokeHandler(handler, args);
    autorelease();
    return result;
}

void Widget::sendTouchEvent(TouchEventType type) {
    retain();
    if (m_touchEventListener && m_touchEventSelector) {
        // Copied to locals so that the call does not depend on members the listener may replace
        // while it runs.
        CCObject* target = m_touchEventListener;
        SEL_TouchEvent selector = m_touchEventSelector;
        (target->*selector)(this, type);
    } else if (m_touchScriptHandler) {
        invokeWidgetScript(m_touchScriptHandler, {ScriptArg::Int(type)});
    }
    autorelease();
}

void Widget::sendClickEvent() {
    retain();
    if (m_clickEventListener && m_clickEventSelector) {
        CCObject* target = m_clickEventListener;
        SEL_ClickEvent selector = m_clickEventSelector;
        (target->*selector)(this);
    } else if (m_clickScriptHandler) {
        invokeWidgetScript(m_clickScriptHandler, {});
    }
    autorelease();
}

void Widget::pushDownEvent() { sendTouchEvent(TOUCH_EVENT_BEGAN); }
void Widget::moveEvent() { sendTouchEvent(TOUCH_EVENT_MOVED); }
void Widget::releaseUpEvent() {
    // Spans both events, since the touch listener may let go of the widget before the click is
    // sent. The click listener is looked up only afterwards, so a change made by the touch
    // listener already counts.
    retain();
    sendTouchEvent(TOUCH_EVENT_ENDED);
    sendClickEvent();
    autorelease();
}
void Widget::cancelUpEvent() { sendTouchEvent(TOUCH_EVENT_CANCELED); }

// ---- cloning

Widget* Widget::createCloneInstance() { return Widget::create(); }

// createCloneInstance supplies an object of the right type, which the other steps fill. Properties
// go before children, so percent-based children are laid out against the copy's final size.
// Listeners and child nodes that are not widgets are not carried over by these base steps.
Widget* Widget::clone() {
    Widget* copy = createCloneInstance();
    if (!copy) return nullptr;
    copy->copyProperties(this);
    copy->copyClonedWidgetChildren(this);
    return copy;
}

void Widget::copySpecialProperties(Widget* model) { (void)model; }

void Widget::copyClonedWidgetChildren(Widget* model) {
    if (!model) return;
    for (Widget* child : model->getWidgetChildren())
        if (Widget* c = child->clone()) addChild(c, child->getZOrder(), child->getTag());
}

void Widget::copyWidgetAttributes(Widget* model) {
    if (!model || model == this) return;
    setName(model->m_name);
    setTag(model->getTag());
    setActionTag(model->m_actionTag);
    setTouchEnabled(model->isTouchEnabled());
    setVisible(model->isVisible());
    setZOrder(model->getZOrder());
    setAnchorPoint(model->getAnchorPoint());
    // Written straight to the fields, because the setters would lay the widget out at each step
    // and recompute percentages from half-copied values. The single applyContentSize below then
    // spreads the finished size.
    m_ignoreSize = model->m_ignoreSize;
    m_sizeType = model->m_sizeType;
    m_sizePercent = model->m_sizePercent;
    m_positionType = model->m_positionType;
    m_positionPercent = model->m_positionPercent;
    m_customSize = model->m_customSize;
    applyContentSize(model->getSize());
    // Keeps the percentages copied above from being derived again from the position.
    m_positionFromPercent = true;
    CCNodeRGBA::setPosition(model->getPosition());
    m_positionFromPercent = false;
    LayoutParameter* params[] = {model->m_noneParameter, model->m_linearParameter, model->m_relativeParameter};
    // Cloned rather than shared, so that editing a parameter on one widget leaves the other alone;
    // setLayoutParameter sorts each copy into its slot by type.
    for (LayoutParameter* p : params)
        if (p)
            if (LayoutParameter* c = p->clone()) setLayoutParameter(c);
}

void Widget::copyProperties(Widget* model) {
    if (!model || model == this) return;
    copyWidgetAttributes(model);
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    // Both flags are set before setBright, which then chooses the look once from all three values.
    m_enabled = model->m_enabled;
    m_focus = model->m_focus;
    setBright(model->m_bright);
    // Comes last, so a subclass copies its own properties onto a widget whose common state is
    // already in place.
    copySpecialProperties(model);
}

// ---- lifecycle

void Widget::onEnter() {
    // Catches up with a parent that was resized or set up in the meantime. It runs before the base
    // call, which enters the children, so they measure themselves against the new size.
    if (getParent()) updateSizeAndPosition();
    CCNodeRGBA::onEnter();
}

void Widget::onExit() { CCNodeRGBA::onExit(); }

void Widget::update(float dt) { CCNodeRGBA::update(dt); }

}  // namespace engine
