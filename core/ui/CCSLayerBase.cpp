/*
 * Runs a screen built from a layout file: it reads the widget tree, places it, and turns widget,
 * animation and loading events into script calls. initWithJson sets the root widget, layout name
 * and action array that lookups and playback rely on, so it comes before registrations. Events
 * return through the on... methods, which find a handler id by widget or animation name and end in
 * callHandler. The layer owns the ids it stores and releases them when they are replaced or when
 * it is destroyed. During an asynchronous load it also keeps itself alive until the last pending
 * image is reported.
 */
#include "core/ui/CCSLayerBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/texture/TextureManger.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSLoadingBar.h"
#include "core/ui/CCSListViewEx.h"
#include "core/ui/CCSPageViewEx.h"
#include "core/ui/CCSTextFieldEx.h"
#include "engine/base/CCArray.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/Layout.h"
#include "engine/gui/PageView.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Slider.h"
#include "engine/gui/UIHelper.h"
#include "engine/gui/Widget.h"

using namespace engine;

namespace {

// Swapping first leaves the member table empty during the releases, so a nested call cannot meet
// an id that is already being released.
void releaseHandlerTable(std::map<std::string, int>& table) {
    std::map<std::string, int> handlers;
    handlers.swap(table);
    for (auto& kv : handlers) releaseScriptHandler(kv.second);
}

// Every widget of the tree, depth first.
void layerCollectWidgets(Widget* w, std::vector<Widget*>& out) {
    if (!w) return;
    out.push_back(w);
    for (Widget* c : w->getWidgetChildren()) layerCollectWidgets(c, out);
}

}  // namespace

// Works on a swapped-out copy for the same reason as the table release above; the record can be
// filled again afterwards.
void _animation_handler::clear() {
    std::map<unsigned int, int> all;
    all.swap(handlers);
    for (auto& kv : all) releaseScriptHandler(kv.second);
}

// ---- life cycle

CCSLayerBase::CCSLayerBase() = default;

CCSLayerBase::~CCSLayerBase() {
    // The loader is told first, so it holds no pointer to a layer whose members are being torn
    // down. The hasInstance test avoids creating the loader just to leave it.
    if (AsyncLoaderHelper::hasInstance()) AsyncLoaderHelper::getInstance()->clearLoaderDelegate(this);
    dropActionArray();
    // Needs both the root and the handler tables, so it runs before either is given up.
    clearListenersUnderRoot();
    if (m_root) {
        m_root->release();
        m_root = nullptr;
    }
    for (HandlerTable* t : {&m_touchHandlers, &m_clickHandlers, &m_checkBoxHandlers, &m_sliderHandlers,
                            &m_textFieldHandlers, &m_scrollViewHandlers, &m_pageViewHandlers, &m_listViewHandlers,
                            &m_animationHandlers})
        releaseHandlerTable(*t);
    std::vector<int> async;
    async.swap(m_asyncHandlers);
    for (int& h : async) releaseScriptHandler(h);
    // Balances the retain made when addCheckBoxGroupItem created the group.
    for (auto& kv : m_groups) kv.second->release();
    m_groups.clear();
    for (auto& kv : m_frameHandlers) kv.second.clear();
    m_frameHandlers.clear();
    releaseScriptHandler(m_groupHandler);
    if (TextureManger::hasInstance()) TextureManger::getInstance()->releaseUnusedTexture(true);
}

bool CCSLayerBase::init() {
    if (!TouchGroup::init()) return false;
    m_expectedImages = 0;
    // An empty widget serves as root until a layout is loaded, so addWidget and the lookups work
    // on a layer made without a file.
    setRootWidget(Widget::create());
    return true;
}

void CCSLayerBase::onEnter() { TouchGroup::onEnter(); }
void CCSLayerBase::onExit() { TouchGroup::onExit(); }

bool CCSLayerBase::initWithJson(const char* file, bool async, int handler) {
    // The qualified call runs this class's init even when a derived class overrides it. On failure
    // the handler was not stored yet and is released here.
    if (!CCSLayerBase::init()) {
        releaseScriptHandler(handler);
        return false;
    }
    // From here on the layer owns the handler. The later failure return therefore leaves it alone,
    // and the destructor releases it.
    addAsyncLoadHandler(handler);
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // The layer is a delegate of the loader just while the file is read; the pair must stay
    // balanced around the read, including when the read gives no widget.
    if (async) loader->addDelegate(this);
    Widget* widget = CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(file, async);
    if (async) loader->removeDelegate(this);
    if (!widget) return false;
    setRootWidget(widget);
    // Sets the key used to fetch the action array below, so it has to come first.
    parseForJsonName(file);
    // The animations this read made: their objects' root is this root.
    dropActionArray();
    if (CCArray* array = ActionManagerEx::getInstance()->getActionArray(m_layoutName.c_str())) {
        ActionObjectEx* first = array->count() ? dynamic_cast<ActionObjectEx*>(array->objectAtIndex(0)) : nullptr;
        // The array is looked up by bare file name, which two layers can share. The root of the
        // first entry tells whether it belongs to this read; an array without a usable first entry
        // is accepted.
        if (!first || first->getRootWidget() == widget) {
            array->retain();
            m_actionArray = array;
        }
    }
    bool complete = loader->isLoaderDelegateComplete(this);
    if (!async) return true;
    // Reset for each asynchronous load, so that this load can report its own end.
    m_finishedSent = false;
    // With nothing left to load, the finish event is sent at once with 100 percent. Otherwise the
    // layer retains itself, and onLoadImageComplete gives that reference back after the last
    // image. The flag keeps a second call from retaining twice.
    if (complete) {
        if (!m_pendingImages.empty()) m_pendingImages.clear();
        m_finishedSent = true;
        sendAsyncLoadEvent(true, 100);
    } else if (!m_holdingSelf) {
        m_holdingSelf = true;
        retain();
    }
    return true;
}

void CCSLayerBase::dropActionArray() {
    if (!m_actionArray) return;
    CCArray* array = m_actionArray;
    // The member is cleared first, so a nested call finds no array and returns. The local pointer
    // keeps the reference until the release at the end.
    m_actionArray = nullptr;
    ActionManagerEx::stopArraySilently(array);
    // The current manager is tested before getInstance is used, so removal runs just when an
    // ActionManagerEx is in place. The array is passed along with the name because layers with the
    // same file name share that name.
    if (!m_layoutName.empty() && dynamic_cast<ActionManagerEx*>(ActionManager::currentManager()))
        ActionManagerEx::getInstance()->removeActionByName(m_layoutName.c_str(), array);
    array->release();
}

void CCSLayerBase::clearListenersUnderRoot() {
    if (!m_root) return;
    std::vector<Widget*> all;
    layerCollectWidgets(m_root, all);
    // A name found in one table is enough. Group members without a handler of their own count as
    // well, because addCheckBoxGroupItem stores their name with handler 0.
    auto registered = [this](const char* name) {
        for (const HandlerTable* t : {&m_touchHandlers, &m_clickHandlers, &m_checkBoxHandlers, &m_sliderHandlers,
                                      &m_textFieldHandlers, &m_scrollViewHandlers, &m_pageViewHandlers,
                                      &m_listViewHandlers})
            if (t->count(name)) return true;
        return false;
    };
    for (Widget* w : all) {
        if (!registered(w->getName())) continue;
        // A registered name loses its listeners of each kind handled below, not just the kind it
        // was registered for; the casts pick the ones that the widget type has.
        w->addTouchEventListener(nullptr, nullptr);
        w->addClickEventListener(nullptr, nullptr);
        if (CheckBox* c = dynamic_cast<CheckBox*>(w)) c->addEventListenerCheckBox(nullptr, nullptr);
        if (Slider* s = dynamic_cast<Slider*>(w)) s->addEventListenerSlider(nullptr, nullptr);
        if (PageView* p = dynamic_cast<PageView*>(w)) p->addEventListenerPageView(nullptr, nullptr);
        else if (ScrollView* v = dynamic_cast<ScrollView*>(w)) v->addEventListenerScrollView(nullptr, nullptr);
        if (CCSTextFieldEx* f = dynamic_cast<CCSTextFieldEx*>(w)) f->addEventListener(nullptr, nullptr);
        if (CCSListViewEx* l = dynamic_cast<CCSListViewEx*>(w)) l->addEventListenerListView(nullptr, nullptr);
    }
}

// ---- root and geometry

void CCSLayerBase::setRootWidget(Widget* widget) {
    if (!widget) return;
    // Passing the current root again just repositions it, with no change to its reference count.
    if (widget != m_root) {
        // A widget that is already a child of the touch group's root is not added a second time.
        if (widget->getParent() != TouchGroup::getRootWidget()) TouchGroup::addWidget(widget);
        if (m_root) m_root->release();  // it stays a child of the touch group
        // The layer's own reference, in addition to the one held by the tree; it is released on
        // replacement or in the destructor.
        widget->retain();
        m_root = widget;
    }
    repositionRoot();
}

void CCSLayerBase::addWidget(Widget* widget) {
    if (m_root && widget) m_root->addChild(widget);
}

void CCSLayerBase::adapterWithScreen() {
    if (!m_root) return;
    m_root->setSize(CCDirector::sharedDirector()->getWinSize());
    repositionRoot();
}

void CCSLayerBase::adapterWithSize(const CCSize& size) {
    if (!m_root) return;
    m_root->setSize(size);
    repositionRoot();
}

void CCSLayerBase::showAtCenter(bool center) {
    if (center == m_showAtCenter) return;
    m_showAtCenter = center;
    repositionRoot();
}

void CCSLayerBase::repositionRoot() {
    if (!m_root) return;
    // A root that ignores the adapted size is not centered and falls through to the origin below.
    if (m_showAtCenter && !m_root->isIgnoreContentAdaptWithSize()) {
        const CCSize& size = m_root->getSize();
        CCSize win = CCDirector::sharedDirector()->getWinSize();
        // The percent branch below divides by the window size, so an empty window must be handled
        // before it.
        if (win.width <= 0 || win.height <= 0) {  // no window yet
            if (m_root->getPositionType() == POSITION_PERCENT)
                m_root->setPositionPercent(CCPoint(0, 0));
            else
                m_root->setPosition(CCPoint(0, 0));
            return;
        }
        // This places the root's origin, which centers a root anchored at (0, 0). A 600 by 400
        // root in a 1000 by 500 window gets position (200, 50), or (0.2, 0.1) when its position is
        // in percent.
        if (m_root->getPositionType() == POSITION_PERCENT)
            m_root->setPositionPercent(
                CCPoint((1 - size.width / win.width) * 0.5f, (1 - size.height / win.height) * 0.5f));
        else
            m_root->setPosition(CCPoint((win.width - size.width) * 0.5f, (win.height - size.height) * 0.5f));
        return;
    }
    m_root->setPosition(CCPoint(0, 0));
}

void CCSLayerBase::adapterWidgetHeight(Widget* widget, int top, int bottom) {
    if (!widget) return;
    CCSize size = widget->getSize();
    CCPoint anchor = widget->getAnchorPoint();
    CCPoint pos = widget->getPosition();
    // Signed: a short screen gives top below bottom, and no negative size.
    long long span = static_cast<long long>(top) - static_cast<long long>(bottom);
    float height = static_cast<float>(span);
    // The widget is stretched between bottom and top, and its position is that of its anchor. Top
    // 700, bottom 100 and anchor 0.5 give height 600 and y 100 + 600 * 0.5 = 400.
    widget->setPosition(CCPoint(pos.x, static_cast<float>(bottom) + height * anchor.y));
    // The width is kept. When top is below bottom the height becomes 0; the position above still
    // uses the signed span.
    widget->setSize(CCSize(size.width, std::max(0.0f, height)));
    if (Layout* panel = dynamic_cast<Layout*>(widget)) panel->sortAllChildren();
}

void CCSLayerBase::adapterWidgetHeight(Widget* widget, Widget* topWidget, Widget* bottomWidget, int topMargin,
                                       int bottomMargin) {
    if (!widget) return;
    // Child order is brought up to date before positions of the neighbours are read.
    if (m_root) m_root->sortAllChildren();
    float rootHeight = m_root ? m_root->getSize().height : 0;
    CCSize topSize, bottomSize;
    // These defaults stand in for a missing neighbour: without a top widget the span reaches the
    // root's height, without a bottom widget it starts at 0. Margins still apply.
    CCPoint topAnchor, bottomAnchor, topPos(0, rootHeight), bottomPos;
    if (topWidget) {
        topSize = topWidget->getSize();
        topAnchor = topWidget->getAnchorPoint();
        // The neighbour may sit deep in the tree, so its origin goes through world space into this
        // layer's space, where both edges can be compared.
        topPos = convertToNodeSpace(topWidget->convertToWorldSpace(CCPoint(0, 0)));
    }
    if (bottomWidget) {
        bottomSize = bottomWidget->getSize();
        bottomAnchor = bottomWidget->getAnchorPoint();
        bottomPos = convertToNodeSpace(bottomWidget->convertToWorldSpace(CCPoint(0, 0)));
    }
    // Top is the lower edge of the upper neighbour and bottom the upper edge of the lower one. An
    // upper widget at y 900, height 100, anchor 0.5 and margin 10 gives 840; a lower one at y 100,
    // height 80, anchor 0.5 and margin 10 gives 150. The casts drop fractions.
    int top = static_cast<int>(topPos.y - topSize.height * topAnchor.y - static_cast<float>(topMargin));
    int bottom =
        static_cast<int>((1 - bottomAnchor.y) * bottomSize.height + bottomPos.y + static_cast<float>(bottomMargin));
    adapterWidgetHeight(widget, top, bottom);
}

void CCSLayerBase::adapterWidgetHeightWithOffset(Widget* widget, unsigned int topOffset, unsigned int bottomOffset) {
    float rootHeight = m_root ? m_root->getSize().height : 0;
    // In float: an offset beyond the root's height must not wrap around.
    int top = static_cast<int>(rootHeight - static_cast<float>(topOffset));
    // Capped at the largest int, because a bigger unsigned value could turn negative in the cast.
    // With root height 1000 and offsets 120 and 80, the widget spans 80 to 880.
    adapterWidgetHeight(widget, top, static_cast<int>(std::min<unsigned int>(bottomOffset, 0x7fffffffu)));
}

void CCSLayerBase::adapterWidgetHeight(const char* name, int top, int bottom) {
    adapterWidgetHeight(getWidgetByName(name), top, bottom);
}

void CCSLayerBase::adapterWidgetHeight(const char* name, const char* topName, const char* bottomName, int topMargin,
                                       int bottomMargin) {
    adapterWidgetHeight(getWidgetByName(name), getWidgetByName(topName), getWidgetByName(bottomName), topMargin,
                        bottomMargin);
}

void CCSLayerBase::adapterWidgetHeightWithOffset(const char* name, unsigned int topOffset, unsigned int bottomOffset) {
    adapterWidgetHeightWithOffset(getWidgetByName(name), topOffset, bottomOffset);
}

void CCSLayerBase::adapterToRect(const CCRect& rect) {
    if (!m_root) return;
    m_root->setSize(rect.size);
    CCPoint anchor = m_root->getAnchorPoint();
    // The layer itself is moved here, while the root just takes the size. The anchor share is
    // added because the position refers to the anchor: x 10, width 200 and anchor 0.5 give 110.
    setPosition(CCPoint(rect.origin.x + rect.size.width * anchor.x, rect.origin.y + rect.size.height * anchor.y));
}

// Without a root the node's own content size answers instead.
CCSize CCSLayerBase::getSize() const { return m_root ? m_root->getSize() : getContentSize(); }

CCRect CCSLayerBase::getEffectiveRegion() {
    if (!m_root) return CCRect();
    // Sorted first, so the box is computed from children in their current order.
    m_root->sortAllChildren();
    return m_root->getCascadeBoundingBox(true);
}

// ---- lookups

Widget* CCSLayerBase::getWidgetByName(const char* name) const {
    if (!m_root || !name) return nullptr;
    return UIHelper::seekWidgetByName(m_root, name);
}

#define VORN_TYPED_LOOKUP(Op, Type)                                   \
    Type* CCSLayerBase::Op(const char* name) const {                  \
        return dynamic_cast<Type*>(getWidgetByName(name));            \
    }
// A widget of the wrong type looks the same as a missing one: both give null. Callers below depend
// on that and test the result once.
VORN_TYPED_LOOKUP(getButtonByName, Button)
VORN_TYPED_LOOKUP(getLabelByName, Label)
VORN_TYPED_LOOKUP(getLabelBMFontByName, LabelBMFont)
VORN_TYPED_LOOKUP(getLabelAtlasByName, LabelAtlas)
VORN_TYPED_LOOKUP(getCheckBoxByName, CheckBox)
VORN_TYPED_LOOKUP(getTextFieldByName, CCSTextFieldEx)
VORN_TYPED_LOOKUP(getImageViewByName, ImageView)
VORN_TYPED_LOOKUP(getLoadingBarByName, CCSLoadingBar)
VORN_TYPED_LOOKUP(getSliderByName, Slider)
VORN_TYPED_LOOKUP(getDragPanelByName, ScrollView)
VORN_TYPED_LOOKUP(getScrollViewByName, ScrollView)
VORN_TYPED_LOOKUP(getPanelByName, Layout)
#undef VORN_TYPED_LOOKUP

CCSListViewEx* CCSLayerBase::getListViewByName(const char* name) const {
    return dynamic_cast<CCSListViewEx*>(getWidgetByName(name));
}
CCSPageViewEx* CCSLayerBase::getPageViewByName(const char* name) const {
    return dynamic_cast<CCSPageViewEx*>(getWidgetByName(name));
}

// ---- per widget

void CCSLayerBase::showWidgetByName(const char* name, bool show) {
    // The visible flag is written just when it differs, so repeated calls leave the widget
    // untouched.
    if (Widget* w = getWidgetByName(name))
        if (w->isVisible() != show) w->setVisible(show);
}

void CCSLayerBase::enableWidgetByName(const char* name, bool enable) {
    if (Widget* w = getWidgetByName(name)) w->setTouchEnabled(enable);
}

void CCSLayerBase::showTextWithLabel(const char* name, const char* text) {
    // Null text clears the label instead of reaching setText.
    if (Label* l = getLabelByName(name)) l->setText(text ? text : "");
}

std::string CCSLayerBase::getTextWithLabel(const char* name) const {
    Label* l = getLabelByName(name);
    return l ? l->getStringValue() : "";
}

void CCSLayerBase::enableLabelStroke(const char* name, const ccColor3B& colour, unsigned int width) {
    if (Label* l = getLabelByName(name)) l->enableStroke(colour, static_cast<float>(width));
}

void CCSLayerBase::disableLabelStroke(const char* name) {
    if (Label* l = getLabelByName(name)) l->disableStroke();
}

void CCSLayerBase::addCheckNodeWithStatus(const char* checkBoxName, const char* nodeName, bool status) {
    CheckBox* box = getCheckBoxByName(checkBoxName);
    Widget* node = getWidgetByName(nodeName);
    // Both names must resolve; with one missing, nothing is linked.
    if (box && node) box->addStatusNode(node, status);
}

void CCSLayerBase::parseForJsonName(const char* path) {
    if (!path) return;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // The later separator wins, so both path styles work: "ui/shop/main.json" becomes "main.json",
    // and a path without separators is kept whole. The result is the key for the action array.
    const char* cut = slash > back ? slash : back;
    m_layoutName = cut ? cut + 1 : path;
}

// ---- handlers

bool CCSLayerBase::storeHandler(HandlerTable& table, const char* name, int handler) {
    // False tells the caller that the id was not taken and is still theirs to release.
    if (!name || !*name || handler <= 0) return false;
    auto it = table.find(name);
    if (it != table.end()) {
        // The table already owns this id; treating it as a replacement would release a handler
        // still in use.
        if (it->second == handler) return true;
        int old = it->second;
        // The new id is in place before the old one is released, so a nested lookup finds the new
        // one.
        it->second = handler;
        releaseScriptHandler(old);
        return true;
    }
    table[name] = handler;
    return true;
}

int CCSLayerBase::handlerFor(const HandlerTable& table, const char* name) {
    if (!name) return 0;
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

void CCSLayerBase::callHandler(int handler, const std::vector<ScriptArg>& args) {
    if (handler <= 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    // The script may remove this layer; the hold keeps it alive until the call is over.
    CCObjectHold hold(this);
    engine->invokeHandler(handler, args);
}

// The registration rule of every family: the widget, its kind, the
// listener (on every widget of that name and kind: the table is keyed by
// name), then the table.
#define VORN_REGISTER(Op, Table, Type, Attach)                                                         \
    bool CCSLayerBase::Op(const char* name, int handler) {                                             \
        Type* first = dynamic_cast<Type*>(getWidgetByName(name)); /* null without root or name */     \
        if (!first) {                                                                                  \
            if (handler > 0) releaseScriptHandler(handler);                                            \
            return false;                                                                              \
        }                                                                                              \
        std::vector<Widget*> all;                                                                      \
        layerCollectWidgets(m_root, all);                                                              \
        for (Widget* each : all)                                                                       \
            if (Type* w = std::strcmp(each->getName(), name) == 0 ? dynamic_cast<Type*>(each) : nullptr) { \
                Attach;                                                                                \
            }                                                                                          \
        if (!storeHandler(Table, name, handler) && handler > 0) releaseScriptHandler(handler);         \
        return true;                                                                                   \
    }
// In each Attach argument, w is the typed widget that the macro found. The first widget of the
// name must have the requested type, otherwise the call fails and a positive handler is released.
// Handler 0 still attaches the listeners and returns true, which the check-box groups use.
VORN_REGISTER(registerWidgetTouchEvent, m_touchHandlers, Widget,
              w->addTouchEventListener(this, toucheventselector(CCSLayerBase::onWidgetTouch)))
VORN_REGISTER(registerBtnClickEvent, m_clickHandlers, Widget,
              w->addClickEventListener(this, clickeventselector(CCSLayerBase::onWidgetClick)))
VORN_REGISTER(registerCheckboxEvent, m_checkBoxHandlers, CheckBox,
              w->addEventListenerCheckBox(this, checkboxselectedeventselector(CCSLayerBase::onCheckBoxEvent)))
VORN_REGISTER(registerSliderEvent, m_sliderHandlers, Slider,
              w->addEventListenerSlider(this, static_cast<SEL_SlidPercentChangedEvent>(&CCSLayerBase::onSliderEvent)))
VORN_REGISTER(registerTextfieldEvent, m_textFieldHandlers, CCSTextFieldEx,
              w->addEventListener(this, static_cast<SEL_TextFieldExEvent>(&CCSLayerBase::onTextFieldEvent)))
VORN_REGISTER(registerScrollViewEvent, m_scrollViewHandlers, ScrollView,
              w->addEventListenerScrollView(this, static_cast<SEL_ScrollViewEvent>(&CCSLayerBase::onScrollViewEvent)))
VORN_REGISTER(registerPageViewEvent, m_pageViewHandlers, PageView,
              w->addEventListenerPageView(this, static_cast<SEL_PageViewEvent>(&CCSLayerBase::onPageViewEvent)))
VORN_REGISTER(registerListViewEvent, m_listViewHandlers, CCSListViewEx,
              w->addEventListenerListView(this, listvieweventselector(CCSLayerBase::onListViewEvent)))
#undef VORN_REGISTER

void CCSLayerBase::onListViewEvent(CCObject* sender, int type) {
    CCSListViewEx* v = dynamic_cast<CCSListViewEx*>(sender);
    if (!v) return;
    // The sender is held as well as the layer, since a handler may remove the very widget that
    // raised the event. The other event methods follow the same pattern.
    CCObjectHold hold(v);
    callHandler(handlerFor(m_listViewHandlers, v->getName()),
                {ScriptArg::Object(v, "CCSListViewEx"), ScriptArg::Int(type), ScriptArg::Int(v->getUpdateDataIndex())});
}

void CCSLayerBase::onWidgetTouch(CCObject* sender, TouchEventType type) {
    Widget* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    CCObjectHold hold(w);
    callHandler(handlerFor(m_touchHandlers, w->getName()),
                {ScriptArg::Object(w, "Widget"), ScriptArg::Int(static_cast<int>(type))});
}

void CCSLayerBase::onWidgetClick(CCObject* sender) {
    // The listener can sit on other widget types, but just a Button is passed on to the script.
    Button* button = dynamic_cast<Button*>(sender);
    if (!button) return;
    int handler = handlerFor(m_clickHandlers, button->getName());
    // Tested before the cooling step, so a button without a handler does not start to cool.
    if (!handler) return;
    if (button->isCooling()) {
        log("============cooling=============");
        return;
    }
    CCObjectHold hold(button);
    // Started before the script runs, so a click raised from inside the handler meets the cooling
    // test above.
    button->startCooling();
    callHandler(handler, {ScriptArg::Object(button, "Button")});
}

void CCSLayerBase::onCheckBoxEvent(CCObject* sender, CheckBoxEventType type) {
    if (CheckBox* box = dynamic_cast<CheckBox*>(sender)) dispatchCheckBox(box, type, true);
}

void CCSLayerBase::adjustCheckBoxZ(CheckBox* box) {
    auto it = m_checkBoxBaseZ.find(box->objectId());
    // The z-order seen at the first call is kept as the base, so the offset does not add up over
    // repeated events. A box with base 3 moves to 13 when selected and back to 3 when not.
    if (it == m_checkBoxBaseZ.end()) it = m_checkBoxBaseZ.emplace(box->objectId(), box->getZOrder()).first;
    int z = it->second + (box->getSelectedState() ? 10 : 0);
    if (box->getZOrder() != z) {
        // With a parent the change goes through reorderChild, so the parent learns of the new
        // order; a box without one just stores the value.
        if (CCNode* parent = box->getParent())
            parent->reorderChild(box, z);
        else
            box->setZOrder(z);
    }
}

void CCSLayerBase::dispatchCheckBox(CheckBox* box, CheckBoxEventType type, bool withGroupStep) {
    // Held across both the box handler and the group step, since the first script call may drop
    // the layer or the box while the second still needs them.
    CCObjectHold holdLayer(this);
    CCObjectHold holdBox(box);
    adjustCheckBoxZ(box);
    callHandler(handlerFor(m_checkBoxHandlers, box->getName()),
                {ScriptArg::Object(box, "CheckBox"), ScriptArg::Int(static_cast<int>(type)),
                 ScriptArg::Bool(box->getSelectedState())});
    // Runs after the box's own handler, so that script sees the raw event before the group
    // corrects the selection.
    if (withGroupStep) groupStep(box, type);
}

void CCSLayerBase::groupStep(CheckBox* box, CheckBoxEventType type) {
    for (auto& kv : m_groups) {
        CCArray* group = kv.second;
        // Groups are tried in ascending id order and the first one holding the box handles the
        // event.
        if (!group->containsObject(box)) continue;
        CCObjectHold holdGroup(group);  // a handler may drop the group
        const int groupId = kv.first;
        if (type == CHECKBOX_STATE_EVENT_SELECTED) {
            CheckBox* other = nullptr;
            for (unsigned int i = 0; i < group->count(); ++i) {
                CheckBox* m = dynamic_cast<CheckBox*>(group->objectAtIndex(i));
                if (!m) break;
                // The scan does not stop at a hit, so the last other selected member becomes the
                // one to unselect.
                if (m != box && m->getSelectedState()) other = m;
            }
            // Stays empty when no other member was selected; the script receives it as the
            // previous name. It is a copy, so it does not depend on the old widget during the
            // call.
            std::string previous;
            if (other) {
                previous = other->getName();
                other->setSelectedState(false);
                adjustCheckBoxZ(other);
            }
            callGroupHandler(groupId, previous, box->getName(), box);
        } else {
            // A selected member cannot be unselected by tapping it.
            box->setSelectedState(true);
            // The z-order was lowered during dispatch, when the box was still unselected, so it is
            // raised again. The group handler is not called in this branch.
            adjustCheckBoxZ(box);
        }
        // Leaving here is also what lets a handler erase groups: the map iterator is not advanced
        // after a script has run.
        return;
    }
}

void CCSLayerBase::callGroupHandler(int groupId, const std::string& previous, const std::string& next,
                                    CheckBox* box) {
    callHandler(m_groupHandler, {ScriptArg::Int(groupId), ScriptArg::String(previous), ScriptArg::String(next),
                                 ScriptArg::Object(box, "CheckBox")});
}

void CCSLayerBase::onSliderEvent(CCObject* sender, SliderEventType type) {
    Slider* s = dynamic_cast<Slider*>(sender);
    if (!s) return;
    CCObjectHold hold(s);
    callHandler(handlerFor(m_sliderHandlers, s->getName()),
                {ScriptArg::Object(s, "Slider"), ScriptArg::Int(static_cast<int>(type)), ScriptArg::Int(s->getPercent())});
}

void CCSLayerBase::onTextFieldEvent(CCObject* sender, CCSTextFiledExEventType type) {
    CCSTextFieldEx* f = dynamic_cast<CCSTextFieldEx*>(sender);
    if (!f) return;
    CCObjectHold hold(f);
    callHandler(handlerFor(m_textFieldHandlers, f->getName()),
                {ScriptArg::Object(f, "CCSTextFieldEx"), ScriptArg::Int(static_cast<int>(type))});
}

void CCSLayerBase::onScrollViewEvent(CCObject* sender, ScrollviewEventType type) {
    ScrollView* v = dynamic_cast<ScrollView*>(sender);
    if (!v) return;
    CCObjectHold hold(v);
    callHandler(handlerFor(m_scrollViewHandlers, v->getName()),
                {ScriptArg::Object(v, "ScrollView"), ScriptArg::Int(static_cast<int>(type))});
}

void CCSLayerBase::onPageViewEvent(CCObject* sender, PageViewEventType type) {
    PageView* v = dynamic_cast<PageView*>(sender);
    if (!v) return;
    CCObjectHold hold(v);
    callHandler(handlerFor(m_pageViewHandlers, v->getName()),
                {ScriptArg::Object(v, "PageView"), ScriptArg::Int(static_cast<int>(type)),
                 ScriptArg::Int(v->getCurPageIndex())});
}

// ---- check-box groups

int CCSLayerBase::addCheckBoxGroupItem(int groupId, const char* name) {
    CheckBox* box = getCheckBoxByName(name);
    if (!box) return -1;
    // A reference into the map: for a new id the slot starts as null, and the assignments below
    // fill it directly.
    CCArray*& group = m_groups[groupId];
    if (!group) {
        group = CCArray::create();
        // CCArray::create returns an autoreleased array, so the map needs its own reference.
        group->retain();
    }
    int index;
    // Adding a member twice returns its existing index. The first box of a group gets 0, the
    // second 1, and adding the first again gives 0.
    if (group->containsObject(box)) {
        index = static_cast<int>(group->indexOfObject(box));
    } else {
        group->addObject(box);
        index = static_cast<int>(group->count()) - 1;
    }
    // A box joins unselected, even if the layout had it selected or it was already a member;
    // setCheckStatus picks the initial one.
    box->setSelectedState(false);
    // emplace keeps a handler that is already stored. For a new name the 0 makes no script call,
    // but marks the name so that teardown finds and clears its listener.
    m_checkBoxHandlers.emplace(name, 0);
    // Passing back the stored id attaches the listener without changing ownership. The group step
    // needs that listener even when the box has no handler of its own.
    registerCheckboxEvent(name, handlerFor(m_checkBoxHandlers, name));
    return index;
}

void CCSLayerBase::removeCheckGroupItem(int groupId, const char* name) {
    auto it = m_groups.find(groupId);
    CheckBox* box = getCheckBoxByName(name);
    // Just the membership ends; the box keeps its state, listener and handler.
    if (it != m_groups.end() && box) it->second->removeObject(box);
}

void CCSLayerBase::removeCheckGroup(int groupId) {
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) return;
    CCArray* group = it->second;
    // Taken out of the map before the release, so the map does not hold a pointer to a freed
    // array.
    m_groups.erase(it);
    group->release();
}

const char* CCSLayerBase::getCheckedItemInGroup(int groupId) const {
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) return nullptr;
    for (unsigned int i = 0; i < it->second->count(); ++i) {
        CheckBox* m = dynamic_cast<CheckBox*>(it->second->objectAtIndex(i));
        // The first selected member in insertion order is reported. Null covers both an unknown
        // group and a group with nothing selected.
        if (m && m->getSelectedState()) return m->getName();
    }
    return nullptr;
}

void CCSLayerBase::setCheckStatus(int groupId, const char* name) {
    auto it = m_groups.find(groupId);
    CheckBox* box = getCheckBoxByName(name);
    if (it == m_groups.end() || !box) return;
    // Several scripts may run below, so the layer and the group are held for the whole call, not
    // just for each single handler.
    CCObjectHold holdLayer(this);
    CCArray* group = it->second;
    CCObjectHold holdGroup(group);
    CheckBox* selected = nullptr;
    for (unsigned int i = 0; i < group->count(); ++i) {
        CheckBox* m = dynamic_cast<CheckBox*>(group->objectAtIndex(i));
        if (m && m->getSelectedState()) {
            selected = m;
            break;
        }
    }
    // Choosing the box that is already selected still raises events: its own handler runs, and the
    // group step reports the choice again.
    if (selected == box) {
        dispatchCheckBox(box, CHECKBOX_STATE_EVENT_SELECTED, true);
        return;
    }
    // One group event per call: these dispatches skip the group step.
    CCObjectHold holdBox(box);
    if (selected) {
        CCObjectHold holdSelected(selected);
        // Copied now, because the first handler below may change or remove the old box.
        std::string previous = selected->getName();
        // Both states are final before a script runs, so a handler that asks for the checked item
        // gets the new box. The calls then go in order: old box, group, new box.
        selected->setSelectedState(false);
        box->setSelectedState(true);
        dispatchCheckBox(selected, CHECKBOX_STATE_EVENT_UNSELECTED, false);
        callGroupHandler(groupId, previous, name, box);
    } else {
        box->setSelectedState(true);
        callGroupHandler(groupId, "", name, box);
    }
    // Common to both paths, so the new box's own handler comes last, after the group handler.
    dispatchCheckBox(box, CHECKBOX_STATE_EVENT_SELECTED, false);
}

void CCSLayerBase::registerCheckBoxGroupEvent(int handler) {
    // Without this test the same id would be released and then kept as the current handler.
    if (handler == m_groupHandler) return;
    releaseScriptHandler(m_groupHandler);
    m_groupHandler = handler;
}

// ---- animations

void CCSLayerBase::playAnimation(const char* name, int handler) {
    // A std::string key cannot be built from null, so null ends here; the layer was given the
    // handler and releases it.
    if (!name) {
        releaseScriptHandler(handler);
        return;
    }
    // storeHandler is skipped for an empty name, and a handler that was not stored is released. A
    // stored one stays in the table even if no animation of that name is found below.
    if (!*name || !storeHandler(m_animationHandlers, name, handler))
        if (handler > 0) releaseScriptHandler(handler);
    // The status method gets the animation's name back and uses it to find the handler, so one
    // callback serves the animations of this layer.
    if (ActionObjectEx* object = ActionManagerEx::findInArray(m_actionArray, name))
        object->play(this, static_cast<ActionObjectEx::StatusFn>(&CCSLayerBase::onAnimationStatus));
}

void CCSLayerBase::onAnimationStatus(CCObject*, const std::string& name, int status) {
    callHandler(handlerFor(m_animationHandlers, name.c_str()), {ScriptArg::String(name), ScriptArg::Int(status)});
}

bool CCSLayerBase::addFrameCallback(const char* name, unsigned int frameIndex, int handler) {
    if (!name) {
        releaseScriptHandler(handler);
        return false;
    }
    // Creates the record on first use. The handler belongs to the layer from here on, even when
    // the call returns false for a missing animation, so the caller must not release it.
    _animation_handler& record = m_frameHandlers[name];
    record.name = name;
    auto it = record.handlers.find(frameIndex);
    if (it != record.handlers.end()) {
        // One handler per frame: a new id replaces and releases the old one, while the same id
        // again is left as it is.
        if (it->second != handler) {
            int old = it->second;
            it->second = handler;
            releaseScriptHandler(old);
        }
    } else {
        record.handlers[frameIndex] = handler;
    }
    ActionObjectEx* object = ActionManagerEx::findInArray(m_actionArray, name);
    if (!object) return false;
    return object->addFrameCallback(frameIndex, this,
                                    static_cast<ActionObjectEx::FrameFn>(&CCSLayerBase::onAnimationFrame));
}

void CCSLayerBase::onAnimationFrame(CCObject*, const std::string& name, unsigned int frameIndex) {
    // Records may have been cleared for every animation: look, never create.
    auto rec = m_frameHandlers.find(name);
    if (rec == m_frameHandlers.end()) return;
    auto it = rec->second.handlers.find(frameIndex);
    if (it == rec->second.handlers.end()) return;
    callHandler(it->second, {ScriptArg::String(name), ScriptArg::Int(static_cast<int>(frameIndex))});
}

void CCSLayerBase::clearFrameCallback(const char* name) {
    std::map<std::string, _animation_handler> all;
    // The handlers of every animation are dropped, whatever the name. The name just selects the
    // animation object whose own callbacks are cleared; frames reported by others then find no
    // record.
    all.swap(m_frameHandlers);
    for (auto& kv : all) kv.second.clear();
    if (!name) return;
    if (ActionObjectEx* object = ActionManagerEx::findInArray(m_actionArray, name)) object->clearFrameCallback();
}

// ---- asynchronous loading

void CCSLayerBase::addAsyncLoadHandler(int handler) {
    if (handler < 1) return;
    auto it = std::find(m_asyncHandlers.begin(), m_asyncHandlers.end(), handler);
    // An id is kept once. Adding it again moves it to the end, so it is called last and the
    // destructor releases it a single time.
    if (it != m_asyncHandlers.end()) m_asyncHandlers.erase(it);
    m_asyncHandlers.push_back(handler);
}

void CCSLayerBase::sendAsyncLoadEvent(bool finished, int percent) {
    if (m_asyncHandlers.empty()) return;
    CCObjectHold hold(this);
    const std::vector<int> handlers = m_asyncHandlers;  // a handler may add or remove handlers
    // Iterates the copy but checks the live list, so a handler removed by an earlier one in the
    // same round is not called.
    for (int h : handlers)
        if (h > 0 && std::find(m_asyncHandlers.begin(), m_asyncHandlers.end(), h) != m_asyncHandlers.end())
            callHandler(h, {ScriptArg::Bool(finished), ScriptArg::Int(percent)});
}

void CCSLayerBase::onAddImageLoad(const char* path) {
    if (!path) return;
    auto it = std::find(m_pendingImages.begin(), m_pendingImages.end(), path);
    // A path announced twice stays one entry, so one completion report settles it.
    if (it != m_pendingImages.end()) m_pendingImages.erase(it);
    m_pendingImages.push_back(path);
    // The total is the number pending at the latest announcement, so progress is measured from
    // that point.
    m_expectedImages = static_cast<unsigned int>(m_pendingImages.size());
}

void CCSLayerBase::onLoadImageComplete(const char* path) {
    if (!path || !*path) return;
    if (TextureManger::hasInstance() && TextureManger::getInstance()->isTextureLogOn())
        log("[onLoadImageComplete] path = %s", path);
    size_t before = m_pendingImages.size();
    auto it = std::find(m_pendingImages.begin(), m_pendingImages.end(), path);
    if (it != m_pendingImages.end()) m_pendingImages.erase(it);
    size_t after = m_pendingImages.size();
    // A path that was not pending changes nothing and sends no event. The zero test also protects
    // the division below.
    if (before == after || m_expectedImages == 0) return;
    // Whole percent, rounded down: with 4 expected and 1 left it is 3 * 100 / 4 = 75, and with 3
    // expected and 2 left it is 33. The min keeps the unsigned subtraction from wrapping below
    // zero.
    unsigned int percent =
        (static_cast<unsigned int>(m_expectedImages - std::min<size_t>(after, m_expectedImages)) * 100u) /
        m_expectedImages;
    bool finished = m_pendingImages.empty();
    if (finished) {
        // The finish event goes out once per load; initWithJson resets the flag.
        if (m_finishedSent) return;
        m_finishedSent = true;
    }
    sendAsyncLoadEvent(finished, static_cast<int>(percent));
    // Gives back the reference taken in initWithJson. The flag is cleared first, so the reference
    // cannot be returned twice.
    if (finished && m_holdingSelf) {
        // Deferred: this runs inside the loader's delegate loop.
        m_holdingSelf = false;
        autorelease();
    }
}

// ---- touches

void CCSLayerBase::registerWithTouchDispatcher() { CCNode::registerWithTouchDispatcher(); }
void CCSLayerBase::unregisterWithTouchDispatcher() { CCNode::unregisterWithTouchDispatcher(); }

bool CCSLayerBase::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    // Widget callbacks run inside the first call and may remove the layer, while the second call
    // still needs it. The other single-touch methods hold it for the same reason.
    CCObjectHold hold(this);
    bool widgets = TouchGroup::ccTouchBegan(touch, event);
    // Stored in its own variable so that it runs even when a widget took the touch; joining both
    // calls with || would skip it.
    bool script = CCLayer::ccTouchBegan(touch, event);
    return widgets || script;
}

void CCSLayerBase::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    TouchGroup::ccTouchMoved(touch, event);
    CCLayer::ccTouchMoved(touch, event);
}

void CCSLayerBase::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    TouchGroup::ccTouchEnded(touch, event);
    CCLayer::ccTouchEnded(touch, event);
}

void CCSLayerBase::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    TouchGroup::ccTouchCancelled(touch, event);
    CCLayer::ccTouchCancelled(touch, event);
}

// Sets of touches go straight to CCLayer and do not pass through the TouchGroup handling used for
// single touches.
void CCSLayerBase::ccTouchesBegan(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesBegan(touches, event); }
void CCSLayerBase::ccTouchesMoved(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesMoved(touches, event); }
void CCSLayerBase::ccTouchesEnded(CCSet* touches, CCEvent* event) { CCLayer::ccTouchesEnded(touches, event); }
void CCSLayerBase::ccTouchesCancelled(CCSet* touches, CCEvent* event) {
    CCLayer::ccTouchesCancelled(touches, event);
}
