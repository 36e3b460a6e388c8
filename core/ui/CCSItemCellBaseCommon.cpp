/*
 * Connects the named widgets of a content tree to script handlers. Registering a handler attaches
 * this cell as listener and stores the handler id under the widget's name; when an event arrives,
 * the sender's name selects the id again and callCellHandler invokes it. The tables and m_content
 * depend on each other at teardown: listeners are found by walking the content and looking names
 * up, so they must be cleared while both are intact. Derived cells supply the index, the extra
 * click arguments and the step after a click.
 */
#include "core/ui/CCSItemCellBaseCommon.h"

#include <cstring>

#include "engine/base/CCObject.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/UIHelper.h"

using namespace engine;

namespace {

// The table is emptied before the first release, so code reached from a release cannot find an id
// that is being given up.
void cellCommonReleaseTable(std::map<std::string, int>& table) {
    std::map<std::string, int> handlers;
    handlers.swap(table);
    for (auto& kv : handlers) releaseScriptHandler(kv.second);
}

// Depth first, parent before children. Collecting into a vector lets callers change widgets
// without walking the live child lists.
void cellCommonCollect(Widget* w, std::vector<Widget*>& out) {
    if (!w) return;
    out.push_back(w);
    for (Widget* c : w->getWidgetChildren()) cellCommonCollect(c, out);
}

}  // namespace

CCSCellBaseCommon::~CCSCellBaseCommon() {
    // Must come before the tables are released: it uses their names to decide which widgets still
    // point at this cell.
    clearListenersUnderContent();
    releaseScriptHandler(m_cellTouchHandler);
    releaseScriptHandler(m_cellClickHandler);
    cellCommonReleaseTable(m_touchHandlers);
    cellCommonReleaseTable(m_clickHandlers);
    cellCommonReleaseTable(m_checkboxHandlers);
}

void CCSCellBaseCommon::clearListenersUnderContent() {
    if (!m_content) return;
    std::vector<Widget*> all;
    cellCommonCollect(m_content, all);
    for (Widget* w : all) {
        const char* name = w->getName();
        if (!*name) continue;
        // Passing null for target and selector detaches the cell. Just the event kinds registered
        // under this name are touched, so a widget with a click handler alone keeps its other
        // listeners.
        if (m_touchHandlers.count(name)) w->addTouchEventListener(nullptr, nullptr);
        if (m_clickHandlers.count(name)) w->addClickEventListener(nullptr, nullptr);
        if (m_checkboxHandlers.count(name))
            if (CheckBox* box = dynamic_cast<CheckBox*>(w)) box->addEventListenerCheckBox(nullptr, nullptr);
    }
}

void CCSCellBaseCommon::removeChild(CCNode* child, bool cleanup) {
    // Listeners are cleared while the content is still reachable. The handler tables keep their
    // entries, but new content needs a fresh registration, because the listeners sat on the old
    // widgets.
    if (child && child == m_content) {
        clearListenersUnderContent();
        m_content = nullptr;
    }
    Layout::removeChild(child, cleanup);
}

void CCSCellBaseCommon::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void CCSCellBaseCommon::removeAllChildrenWithCleanup(bool cleanup) {
    clearListenersUnderContent();
    m_content = nullptr;
    Layout::removeAllChildrenWithCleanup(cleanup);
}

void CCSCellBaseCommon::adoptContent(Widget* widget, int zOrder, int tag) {
    if (!widget) return;
    m_content = widget;
    // The base version is called explicitly, because an addChild override may forward into
    // m_content, which is already this widget.
    Layout::addChild(widget, zOrder, tag);
    setSize(widget->getSize());
}

void CCSCellBaseCommon::listenToOwnClicks() {
    setTouchEnabled(true);
    addClickEventListener(this, clickeventselector(CCSCellBaseCommon::onOwnClick));
}

// ---- lookups

Widget* CCSCellBaseCommon::getWidgetByName(const char* name) const {
    if (!m_content || !name) return nullptr;
    return UIHelper::seekWidgetByName(m_content, name);
}

#define VORN_CELL_LOOKUP(Op, Type) \
    Type* CCSCellBaseCommon::Op(const char* name) const { return dynamic_cast<Type*>(getWidgetByName(name)); }
// Each lookup gives null both for an unknown name and for a widget of another type, so callers
// need one check.
VORN_CELL_LOOKUP(getButtonByName, Button)
VORN_CELL_LOOKUP(getLabelByName, Label)
VORN_CELL_LOOKUP(getLabelBMFontByName, LabelBMFont)
VORN_CELL_LOOKUP(getLabelAtlasByName, LabelAtlas)
VORN_CELL_LOOKUP(getCheckBoxByName, CheckBox)
VORN_CELL_LOOKUP(getImageViewByName, ImageView)
VORN_CELL_LOOKUP(getPanelByName, Layout)
#undef VORN_CELL_LOOKUP

void CCSCellBaseCommon::showWidgetByName(const char* name, bool show) {
    // setVisible is called on a change alone, so repeating the same state costs no more than the
    // lookup.
    if (Widget* w = getWidgetByName(name))
        if (w->isVisible() != show) w->setVisible(show);
}

void CCSCellBaseCommon::enableWidgetByName(const char* name, bool enable) {
    if (Widget* w = getWidgetByName(name)) w->setTouchEnabled(enable);
}

void CCSCellBaseCommon::showTextWithLabel(const char* name, const char* text) {
    if (Label* l = getLabelByName(name)) l->setText(text ? text : "");
}

std::string CCSCellBaseCommon::getTextWithLabel(const char* name) const {
    Label* l = getLabelByName(name);
    return l ? l->getStringValue() : "";
}

void CCSCellBaseCommon::enableLabelStroke(const char* name, const ccColor3B& colour, unsigned int size) {
    if (Label* l = getLabelByName(name)) l->enableStroke(colour, static_cast<float>(size));
}

void CCSCellBaseCommon::disableLabelStroke(const char* name) {
    if (Label* l = getLabelByName(name)) l->disableStroke();
}

// ---- registrations

bool CCSCellBaseCommon::storeCellHandler(CellHandlerTable& table, const char* name, int handler) {
    // False means the id was not taken and the caller still has to release it; true means the
    // table owns it.
    if (!name || !*name || handler <= 0) return false;
    auto it = table.find(name);
    if (it == table.end()) {
        table[name] = handler;
        return true;
    }
    // Registering the same id again must not release it, since the table still uses it. A
    // different id replaces the old one before the old one is released.
    if (it->second != handler) {
        int old = it->second;
        it->second = handler;
        releaseScriptHandler(old);
    }
    return true;
}

int CCSCellBaseCommon::cellHandlerFor(const CellHandlerTable& table, const char* name) {
    if (!name || !*name) return 0;
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

bool CCSCellBaseCommon::registerWidgetTouchEvent(const char* name, int handler) {
    Widget* w = getWidgetByName(name);
    if (w) w->addTouchEventListener(this, toucheventselector(CCSCellBaseCommon::onNamedWidgetTouch));
    // The handler is released here unless the table took it. The result reports just whether the
    // widget exists: with handler 0 on a known name, the listener is attached, nothing is stored
    // and the call returns true.
    if (!w || !storeCellHandler(m_touchHandlers, name, handler)) releaseScriptHandler(handler);
    return w != nullptr;
}

bool CCSCellBaseCommon::registerBtnClickEvent(const char* name, int handler) {
    Widget* w = getWidgetByName(name);
    if (w) w->addClickEventListener(this, clickeventselector(CCSCellBaseCommon::onNamedButtonClick));
    if (!w || !storeCellHandler(m_clickHandlers, name, handler)) releaseScriptHandler(handler);
    return w != nullptr;
}

bool CCSCellBaseCommon::registerCheckboxEvent(const char* name, int handler) {
    CheckBox* box = getCheckBoxByName(name);
    if (box)
        box->addEventListenerCheckBox(this, checkboxselectedeventselector(CCSCellBaseCommon::onNamedCheckBox));
    // A widget of this name that is not a CheckBox counts as not found, so its handler is released
    // as well.
    if (!box || !storeCellHandler(m_checkboxHandlers, name, handler)) releaseScriptHandler(handler);
    return box != nullptr;
}

void CCSCellBaseCommon::registerCellTouchEvent(int handler) {
    // The same id may be passed again to renew the listener; releasing it then would leave the
    // member with a dead handler.
    if (handler != m_cellTouchHandler) {
        int old = m_cellTouchHandler;
        m_cellTouchHandler = handler;
        releaseScriptHandler(old);
    }
    setTouchEnabled(true);
    addTouchEventListener(this, toucheventselector(CCSCellBaseCommon::onOwnTouch));
}

void CCSCellBaseCommon::registerCellClickEvent(int handler) {
    if (handler != m_cellClickHandler) {
        int old = m_cellClickHandler;
        m_cellClickHandler = handler;
        releaseScriptHandler(old);
    }
    listenToOwnClicks();
}

// ---- dispatch

void CCSCellBaseCommon::callCellHandler(int handler, const std::vector<ScriptArg>& args) {
    if (handler <= 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    // The script may drop the last reference to the cell, so the cell is held until the call
    // returns.
    CCObjectHold hold(this);
    engine->invokeHandler(handler, args);
}

void CCSCellBaseCommon::onNamedWidgetTouch(CCObject* sender, TouchEventType type) {
    Widget* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    CCObjectHold hold(w);
    callCellHandler(cellHandlerFor(m_touchHandlers, w->getName()),
                    {ScriptArg::Object(w, "Widget"), ScriptArg::Int(static_cast<int>(type))});
}

void CCSCellBaseCommon::onNamedButtonClick(CCObject* sender) {
    Button* button = dynamic_cast<Button*>(sender);
    if (!button) return;
    int handler = cellHandlerFor(m_clickHandlers, button->getName());
    // Leaves before the argument list is built, so appendButtonClickArgs runs just for clicks that
    // have a handler.
    if (handler <= 0) return;
    CCObjectHold hold(button);
    std::vector<ScriptArg> args{ScriptArg::Object(button, "Button")};
    appendButtonClickArgs(args);
    callCellHandler(handler, args);
}

void CCSCellBaseCommon::onNamedCheckBox(CCObject* sender, CheckBoxEventType type) {
    CheckBox* box = dynamic_cast<CheckBox*>(sender);
    if (!box) return;
    CCObjectHold hold(box);
    callCellHandler(cellHandlerFor(m_checkboxHandlers, box->getName()),
                    {ScriptArg::Object(box, "CheckBox"), ScriptArg::Int(static_cast<int>(type)),
                     ScriptArg::Bool(box->getSelectedState())});
}

void CCSCellBaseCommon::onOwnTouch(CCObject*, TouchEventType type) {
    callCellHandler(m_cellTouchHandler, {ScriptArg::Object(this, getScriptTypeName()),
                                         ScriptArg::Int(cellEventIndex()), ScriptArg::Int(static_cast<int>(type))});
}

void CCSCellBaseCommon::onOwnClick(CCObject*) {
    // callCellHandler holds the cell for its own duration; this outer hold also covers
    // afterCellClick, which still uses the cell after the script has run.
    CCObjectHold hold(this);
    callCellHandler(m_cellClickHandler, {ScriptArg::Object(this, getScriptTypeName()), ScriptArg::Int(cellEventIndex())});
    afterCellClick();
}
