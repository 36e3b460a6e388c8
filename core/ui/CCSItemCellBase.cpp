/*
 * Builds list cells, either by reading a layout file or by cloning content that was already read,
 * and passes their clicks, selection and removal on to the list. Both create paths end in an init
 * that obtains a content widget, adopts it and listens for clicks. A cell that is itself cloned
 * starts bare and picks up its content from the copied children. The clone source is one global
 * shared by the cells, so it has to be set before initWithJson runs to have an effect.
 */
#include "core/ui/CCSItemCellBase.h"

#include <algorithm>

#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSListViewEx.h"
#include "engine/base/CCLog.h"

using namespace engine;

namespace {
CCSItemCellBase::CloneSource g_itemCloneSource;
}  // namespace

CCSItemCellBase::CCSItemCellBase() = default;
CCSItemCellBase::~CCSItemCellBase() = default;

CCSItemCellBase::CloneSource CCSItemCellBase::getCloneSource() { return g_itemCloneSource; }

void CCSItemCellBase::setCloneSource(const CloneSource& source) {
    // The new widget is retained before the old one is released: when both are the same widget,
    // the reverse order could destroy it in between.
    if (source.widget) source.widget->retain();
    Widget* old = g_itemCloneSource.widget;
    g_itemCloneSource = source;
    // Without a widget the file name is dropped too, so a source is either complete or empty.
    if (!source.widget) g_itemCloneSource.layoutFile.clear();
    if (old) old->release();
}

void CCSItemCellBase::setAsCloneObj(bool flag) {
    // With flag false, or without content, this stays empty and the call clears the current
    // source.
    CloneSource source;
    if (flag && m_content) {
        source.widget = m_content;
        source.layoutFile = m_layoutFile;
    }
    setCloneSource(source);
}

CCSItemCellBase* CCSItemCellBase::create(const char* layoutFile) {
    CCSItemCellBase* cell = new CCSItemCellBase();
    return autoreleasedIf(cell, cell->initWithJson(layoutFile));
}

CCSItemCellBase* CCSItemCellBase::create() {
    CCSItemCellBase* cell = new CCSItemCellBase();
    return autoreleasedIf(cell, cell->initEmpty());
}

bool CCSItemCellBase::initWithJson(const char* layoutFile) {
    if (!Layout::init()) return false;
    m_layoutFile = layoutFile ? layoutFile : "";
    Widget* content = nullptr;
    // Reuse needs an exact match of the file name. With "a.json" as source, a cell for "b.json"
    // still reads its own file.
    if (g_itemCloneSource.widget && g_itemCloneSource.layoutFile == m_layoutFile) {
        content = g_itemCloneSource.widget->clone();
    } else if (!m_layoutFile.empty()) {
        // The key and suffix come from the game's encryption settings.
        content = CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(m_layoutFile.c_str(), false);
    }
    if (!content) {
        log("[c++][CCSItemCellBase] no cell from layout [%s]", m_layoutFile.c_str());
        return false;
    }
    adoptContent(content, 0, kContentTag);
    listenToOwnClicks();
    return true;
}

bool CCSItemCellBase::initEmpty() {
    if (!Layout::init()) return false;
    Layout* content = Layout::create();
    if (!content) return false;
    content->setSize(CCSize(20, 20));
    adoptContent(content, 0, kContentTag);
    listenToOwnClicks();
    return true;
}

void CCSItemCellBase::addChild(CCNode* node, int zOrder, int tag) {
    // The content widget itself must land on the cell, since adding it to itself would be a cycle.
    // Other nodes are forwarded into it.
    if (m_content && node != m_content) {
        m_content->addChild(node, zOrder, tag);
        return;
    }
    CCSCellBaseCommon::addChild(node, zOrder, tag);
}

Widget* CCSItemCellBase::createCloneInstance() {
    CCSItemCellBase* cell = new CCSItemCellBase();
    // Plain Layout::init leaves m_content null, so children copied from the model are added to the
    // cell itself. Using initEmpty here would give the clone a second panel under the content tag.
    return autoreleasedIf(cell, cell->Layout::init());
}

void CCSItemCellBase::takeContentFromChildren() {
    Widget* content = getWidgetChildByTag(kContentTag);
    if (!content) return;
    m_content = content;
    if (content->getZOrder() != 0) reorderChild(content, 0);
    setSize(content->getSize());
}

void CCSItemCellBase::copySpecialProperties(Widget* model) {
    CCSCellBaseCommon::copySpecialProperties(model);
    if (CCSItemCellBase* other = dynamic_cast<CCSItemCellBase*>(model)) m_layoutFile = other->m_layoutFile;
    takeContentFromChildren();
}

void CCSItemCellBase::copyClonedWidgetChildren(Widget* model) {
    CCSCellBaseCommon::copyClonedWidgetChildren(model);
    // Called in both copy steps; a call made before the children exist finds no tagged child and
    // changes nothing.
    takeContentFromChildren();
    listenToOwnClicks();
}

void CCSItemCellBase::removeFromParent() {
    CCSListViewEx* list = m_parentList;
    // The list is not retained, so its pointer is compared with the actual parent before it is
    // dereferenced.
    if (!list || getParent() != list) return;
    list->removeChild(this, true);
}

bool CCSItemCellBase::selectedCell(int a, int b) {
    CCSListViewEx* list = m_parentList;
    if (!list || getParent() != list) return true;
    return list->onCellSelect(this, a, b);
}

void CCSItemCellBase::appendButtonClickArgs(std::vector<ScriptArg>& args) {
    args.push_back(ScriptArg::Object(this, "CCSItemCellBase"));
}

void CCSItemCellBase::afterCellClick() {
    CCSListViewEx* list = m_parentList;
    if (!list || getParent() != list) return;
    const auto& cells = list->getItemWidgets();
    // The click handler ran just before this and may have taken the cell out of the list.
    if (std::find(cells.begin(), cells.end(), this) == cells.end()) return;
    CCObjectHold holdList(list);
    list->onCellClick(this, m_cellIndex);
}
