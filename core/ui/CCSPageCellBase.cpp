/*
 * Builds a page around one widget tree and passes its clicks to the owning page view. Both init
 * paths end alike: the tree is adopted as content with its own z-order and tag, then the page
 * starts to listen to its own clicks. One clone source is shared by the whole class and goes
 * before the layout file.
 */
#include "core/ui/CCSPageCellBase.h"

#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSPageViewEx.h"
#include "engine/base/CCLog.h"

using namespace engine;

namespace {
Widget* g_pageCloneSource = nullptr;  // retained while set
}  // namespace

CCSPageCellBase::CCSPageCellBase() = default;
CCSPageCellBase::~CCSPageCellBase() = default;

// The new widget is retained before the old one is released, so a source that was kept alive by
// the old one survives the switch.
void CCSPageCellBase::setCloneSource(Widget* widget) {
    if (widget == g_pageCloneSource) return;
    if (widget) widget->retain();
    Widget* old = g_pageCloneSource;
    g_pageCloneSource = widget;
    if (old) old->release();
}

Widget* CCSPageCellBase::getCloneSource() { return g_pageCloneSource; }

CCSPageCellBase* CCSPageCellBase::create(const char* layoutFile) {
    CCSPageCellBase* page = new CCSPageCellBase();
    return autoreleasedIf(page, page->initWithJson(layoutFile));
}

CCSPageCellBase* CCSPageCellBase::createWithLayout(Layout* panel) {
    CCSPageCellBase* page = new CCSPageCellBase();
    return autoreleasedIf(page, page->initWithPanel(panel));
}

bool CCSPageCellBase::initWithJson(const char* layoutFile) {
    if (!Layout::init()) return false;
    Widget* content = nullptr;
    // With a clone source set the file name is not looked at, so even a null name gives a page.
    if (g_pageCloneSource) {
        content = g_pageCloneSource->clone();
    } else {
        if (!layoutFile || !*layoutFile) return false;
        content = CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(layoutFile, false);
    }
    if (!content) {
        log("[c++][CCSPageCellBase] no page from layout [%s]", layoutFile ? layoutFile : "");
        return false;
    }
    adoptContent(content, content->getZOrder(), content->getTag());
    listenToOwnClicks();
    return true;
}

bool CCSPageCellBase::initWithPanel(Layout* panel) {
    if (!panel || !Layout::init()) return false;
    // Leaving its parent could drop the panel's last reference; the hold keeps it until it is
    // adopted.
    CCObjectHold hold(panel);
    if (panel->getParent()) panel->removeFromParentAndCleanup(false);
    adoptContent(panel, panel->getZOrder(), panel->getTag());
    listenToOwnClicks();
    return true;
}

void CCSPageCellBase::addChild_Dynamic(CCNode* node) {
    if (!node) return;
    if (m_content)
        m_content->addChild(node, node->getZOrder(), node->getTag());
    else
        addChild(node, node->getZOrder(), node->getTag());
}

void CCSPageCellBase::afterCellClick() {
    CCSPageViewEx* owner = m_owner;
    // The owner pointer is compared before it is used, because it is not retained.
    if (!owner || getParent() != owner) return;
    owner->onCellClick(this, m_pageIndex);
}
