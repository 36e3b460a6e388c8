/*
 * Wraps a builder layer as a table cell and passes script calls on to it. initCell keeps a
 * reference of its own besides the child link, and getLayer compares the parent on each call, so
 * the forwarding methods fall back by themselves after the layer was taken out. The rectangle
 * takes another way: a hook installed with LuaEventHandler hands it to the cell, which walks down
 * its children to the bounded menus.
 */
#include "core/ui/CCTableViewCellEx.h"

#include <vector>

#include "core/script/LuaEventHandler.h"
#include "core/ui/CCBLayers.h"
#include "core/ui/CCMenuEx.h"
#include "engine/base/ScriptEngine.h"

using namespace engine;

namespace {
void tableCellExHook(CCObject* cell, const CCRect& rect) {
    if (auto* ex = dynamic_cast<CCTableViewCellEx*>(cell)) ex->initVisibleRect(rect);
}
}  // namespace

CCTableViewCellEx::~CCTableViewCellEx() {
    if (m_layer) m_layer->release();
}

CCTableViewCellEx* CCTableViewCellEx::create(const char* file) {
    // The same function is set again on each create, so no separate set-up call is needed before
    // the first cell.
    LuaEventHandler::setExtendedCellHook(tableCellExHook);
    CCTableViewCellEx* cell = new CCTableViewCellEx();
    return autoreleasedIf(cell, cell->initCell(file));
}

bool CCTableViewCellEx::initCell(const char* file) {
    if (!CCTableViewCell::init()) return false;
    UINormalLayer* layer = UINormalLayer::create(file);
    if (!layer) return false;
    setRetained(m_layer, layer);
    addChild(layer);
    return true;
}

UINormalLayer* CCTableViewCellEx::getLayer() const {
    // The cell's own reference keeps m_layer valid for this test even after its removal.
    return m_layer && m_layer->getParent() == this ? m_layer : nullptr;
}

const char* CCTableViewCellEx::getNodeTypeName(CCNode* node) const {
    UINormalLayer* layer = getLayer();
    return layer ? layer->getNodeTypeName(node) : nullptr;
}

void CCTableViewCellEx::setCallback(CCNode* node, int handler) {
    // Without a layer nobody takes the handler over, so it is released here instead of leaking.
    if (UINormalLayer* layer = getLayer()) layer->setCallback(node, handler);
    else releaseScriptHandler(handler);
}

std::string CCTableViewCellEx::getMemberName(CCNode* node) const {
    UINormalLayer* layer = getLayer();
    return layer ? layer->getMemberName(node) : std::string();
}

CCNode* CCTableViewCellEx::getNode(const char* name) const {
    UINormalLayer* layer = getLayer();
    return layer ? layer->getNode(name) : nullptr;
}

void CCTableViewCellEx::registerScriptHandler(int handler) {
    if (UINormalLayer* layer = getLayer()) layer->registerScriptHandler(handler);
    else CCTableViewCell::registerScriptHandler(handler);
}

void CCTableViewCellEx::unregisterScriptHandler() {
    if (UINormalLayer* layer = getLayer()) layer->unregisterScriptHandler();
    else CCTableViewCell::unregisterScriptHandler();
}

void CCTableViewCellEx::initVisibleRect(const CCRect& rect) {
    std::vector<CCNode*> children = getChildren();
    for (CCNode* child : children) setVisibleRectForNode(child, rect);
}

void CCTableViewCellEx::setVisibleRectForNode(CCNode* node, const CCRect& rect) {
    if (!node) return;
    std::vector<CCNode*> children = node->getChildren();
    for (size_t i = 0; i < children.size() && children[i]; ++i) {
        if (auto* menu = dynamic_cast<CCMenuEx*>(children[i])) menu->setTouchRect(rect);
        else setVisibleRectForNode(children[i], rect);
    }
}
