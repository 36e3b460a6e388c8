/*
 * Runs a pager whose pages, turns and clicks are served by script handlers. showPageWithCount
 * clears the old pages and builds the new ones, either by asking the create handler page by page
 * or by reading the layout file. Calls into scripts run inside an EventScope, which counts how
 * deep the view is in its own events; a rebuild asked for meanwhile is noted and runs when the
 * count is back at zero. Turns are found in update by comparing the page index with the last one
 * reported.
 */
#include "core/ui/CCSPageViewEx.h"

#include <cstdio>

#include "core/ui/CCSPageCellBase.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/gui/ImageView.h"

using namespace engine;

namespace {

// A chain of deferred rebuilds (each asked for during the previous one)
// stops after this many.
constexpr int kPageViewMaxDeferredRebuilds = 8;

// Giving the handler already in the slot changes nothing; without that check its reference would
// be released while still in use. The slot holds the new handler before the old one is released.
void pageViewReplaceHandler(int& slot, int handler) {
    if (slot == handler) return;
    int old = slot;
    slot = handler;
    releaseScriptHandler(old);
}

}  // namespace

// One page-view event or build under way: the view stays alive across it,
// and the outermost scope runs a rebuild asked for inside.
struct CCSPageViewEx::EventScope {
    explicit EventScope(CCSPageViewEx* view) : view(view), hold(view) { ++view->m_eventDepth; }
    // The destructor body runs before the member hold is destroyed, so the view is still alive
    // during the deferred rebuild. The depth is already 0 here, so that showPageWithCount builds
    // instead of postponing again.
    ~EventScope() {
        if (--view->m_eventDepth == 0 && view->m_rebuildPending) view->runDeferredRebuild();
    }
    CCSPageViewEx* view;
    CCObjectHold hold;
};

CCSPageViewEx::CCSPageViewEx() = default;

CCSPageViewEx::~CCSPageViewEx() {
    releaseScriptHandler(m_pageCreateHandler);
    releaseScriptHandler(m_pageTurnHandler);
    releaseScriptHandler(m_pageClickHandler);
}

CCSPageViewEx* CCSPageViewEx::createWithLayout(Layout* panel) {
    CCSPageViewEx* view = new CCSPageViewEx();
    return autoreleasedIf(view, view->initWithLayout(panel));
}

CCSPageViewEx* CCSPageViewEx::createWithJsonFile(Layout* panel, const char* layoutFile) {
    CCSPageViewEx* view = new CCSPageViewEx();
    return autoreleasedIf(view, view->initWithJsonFile(panel, layoutFile));
}

bool CCSPageViewEx::initWithLayout(Layout* panel) {
    if (!panel || !PageView::init()) return false;
    // The panel is still read after other calls and is removed from its parent at the end; the
    // hold keeps it valid throughout. The view joins the parent with the z-order and tag copied
    // from the panel before the panel leaves.
    CCObjectHold hold(panel);
    copyWidgetAttributes(panel);
    setTouchEnabled(true);
    const char* image = panel->getBackGroundImageFileName();
    setBackGroundImageScale9Enabled(panel->isBackGroundImageScale9Enabled());
    if (image && *image) setBackGroundImage(image, panel->getBackGroundImageTexType());
    if (CCNode* parent = panel->getParent()) {
        parent->addChild(this, getZOrder(), getTag());
        parent->removeChild(panel, true);
    }
    return true;
}

bool CCSPageViewEx::initWithJsonFile(Layout* panel, const char* layoutFile) {
    if (!panel || !layoutFile || !*layoutFile) return false;
    if (!initWithLayout(panel)) return false;
    m_pageLayoutFile = layoutFile;
    return true;
}

// A clone gets the plain page view setup; the handlers and the layout file are not set here.
Widget* CCSPageViewEx::createCloneInstance() {
    CCSPageViewEx* view = new CCSPageViewEx();
    return autoreleasedIf(view, view->PageView::init());
}

// ---- handlers

void CCSPageViewEx::setPageCreateHandler(int handler) { pageViewReplaceHandler(m_pageCreateHandler, handler); }
void CCSPageViewEx::setPageTurnHandler(int handler) { pageViewReplaceHandler(m_pageTurnHandler, handler); }
void CCSPageViewEx::setClickCellHandler(int handler) { pageViewReplaceHandler(m_pageClickHandler, handler); }

void CCSPageViewEx::callViewHandler(int handler, const std::vector<ScriptArg>& args) {
    if (handler <= 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    CCObjectHold hold(this);
    engine->invokeHandler(handler, args);
}

// ---- pages

void CCSPageViewEx::clearAllPages() {
    const int initial = getPageCount();
    // The starting count bounds the loop, and page 0 is taken each time because the rest move up
    // after a removal.
    for (int k = 0; k < initial && getPageCount() > 0; ++k) {
        const int before = getPageCount();
        removePage(getPage(0));
        if (getPageCount() >= before) {
            log("[c++][CCSPageViewEx] a page removal did not take effect; %d pages stay", getPageCount());
            break;
        }
    }
}

int CCSPageViewEx::showPageWithCount(int count) {
    // A postponed call returns the index of the pages still shown. For example, a click handler
    // asking for 5 pages gets the present index back, and the 5 pages exist after the handler has
    // returned.
    if (m_eventDepth > 0) {
        m_rebuildPending = true;
        m_pendingCount = count;
        return getCurPageIndex();
    }
    EventScope scope(this);
    clearAllPages();
    m_pageCount = count;
    buildPages();
    // Recording the index here keeps the rebuild itself from being reported as a turn.
    m_lastPageIndex = getCurPageIndex();
    return m_lastPageIndex;
}

void CCSPageViewEx::runDeferredRebuild() {
    for (int round = 0; m_rebuildPending && round < kPageViewMaxDeferredRebuilds; ++round) {
        // The flag is cleared before the build, so that a request made during the build can set it
        // again.
        m_rebuildPending = false;
        showPageWithCount(m_pendingCount);
    }
    if (m_rebuildPending) {
        m_rebuildPending = false;
        log("[c++][CCSPageViewEx] page rebuilds keep asking for rebuilds; the last request is dropped");
    }
}

void CCSPageViewEx::buildPages() {
    if (m_building) return;
    m_building = true;
    if (m_pageCreateHandler > 0) {
        ScriptEngine* engine = currentScriptEngine();
        // The handler and the engine are checked again for each page, since the script just called
        // may have dropped the handler.
        for (int i = 0; i < m_pageCount && m_pageCreateHandler > 0 && engine && engine->toLuaEngine(); ++i) {
            std::vector<ScriptResult> results;
            if (!engine->invokeHandlerWithResults(m_pageCreateHandler,
                                                  {ScriptArg::Object(this, getScriptTypeName()), ScriptArg::Int(i)},
                                                  1, results) ||
                results.empty())
                break;  // a script error is told by the script engine
            CCSPageCellBase* page = results[0].kind == ScriptResult::Kind::Object
                                        ? dynamic_cast<CCSPageCellBase*>(results[0].object)
                                        : nullptr;
            if (!page) {
                log("[c++][CCSPageViewEx] the page create handler gave no CCSPageCellBase for page %d; the build stops",
                    i);
                break;
            }
            // A page that sits in a tree already, such as the same page returned twice, ends the
            // build; adding it would give one node two places.
            if (page->getParent() || getPages()->containsObject(page)) break;
            addPage(page);
            page->setPageIndex(i);
            page->setOwnerPageView(this);
        }
        // A clone source set by the create handler is meant for this build; left in place, later
        // pages made from a file would clone it instead.
        CCSPageCellBase::setCloneSource(nullptr);
    } else {
        for (int i = 0; i < m_pageCount; ++i) {
            CCSPageCellBase* page = CCSPageCellBase::create(m_pageLayoutFile.c_str());
            if (!page) continue;
            addPage(page);
            if (ImageView* icon = page->getImageViewByName("ImageView_Icon")) {
                char path[64];
                // The icon number is the page number plus 13: page 0 loads /res/icon/13.png and
                // page 2 loads /res/icon/15.png.
                std::snprintf(path, sizeof path, "/res/icon/%d.png", i + 13);
                icon->loadTexture(path);
            }
            page->setPageIndex(i);
            page->setOwnerPageView(this);
        }
    }
    m_building = false;
}

CCSPageCellBase* CCSPageViewEx::getPageCell(int index) const {
    if (index < 0 || index >= getPageCount()) return nullptr;
    return dynamic_cast<CCSPageCellBase*>(getPage(index));
}

void CCSPageViewEx::jumpToPage(int index) {
    if (index < 0 || index >= getPageCount()) return;
    setCurPageIndex(index);
    // The distance is the page's x with its sign turned: a page at x = 960 gives −960.
    // m_lastPageIndex is left alone, so a settle that ends on this page can still report a turn.
    setAutoScrollDistance(-getPage(index)->getPositionX());
}

// ---- events

void CCSPageViewEx::onCellClick(CCSPageCellBase* cell, int index) {
    if (!cell) return;
    EventScope scope(this);
    CCObjectHold holdCell(cell);
    callViewHandler(m_pageClickHandler, {ScriptArg::Object(this, getScriptTypeName()), ScriptArg::Int(index),
                                         ScriptArg::Object(cell, "CCSPageCellBase")});
}

void CCSPageViewEx::checkPageTurned() {
    const int current = getCurPageIndex();
    if (current == m_lastPageIndex) return;
    // The index is stored before the handler runs, so a check made from inside the handler does
    // not report the same turn again.
    m_lastPageIndex = current;
    EventScope scope(this);
    CCSPageCellBase* page = getPageCell(current);
    CCObjectHold holdPage(page);
    callViewHandler(m_pageTurnHandler, {ScriptArg::Object(this, getScriptTypeName()), ScriptArg::Int(current),
                                        page ? ScriptArg::Object(page, "CCSPageCellBase") : ScriptArg::Nil()});
}

void CCSPageViewEx::update(float dt) {
    // The state is read before the base update and again after it; only the change from scrolling
    // to still counts as the end of a settle.
    const bool settling = isAutoScrolling();
    CCObjectHold hold(this);
    PageView::update(dt);
    if (settling && !isAutoScrolling()) checkPageTurned();
}

// ---- touches

void CCSPageViewEx::handlePressLogic(const CCPoint& worldPoint) {
    m_pressTaken = m_pageTurnEnabled;
    if (!m_pageTurnEnabled) return;
    PageView::handlePressLogic(worldPoint);
}

void CCSPageViewEx::handleMoveLogic(const CCPoint& worldPoint) {
    if (!m_pageTurnEnabled) return;
    PageView::handleMoveLogic(worldPoint);
}

void CCSPageViewEx::handleReleaseLogic(const CCPoint& worldPoint) {
    // A press taken before turning was switched off still gets its release, so the base view is
    // not left in the middle of a drag.
    if (!m_pageTurnEnabled && !m_pressTaken) return;
    m_pressTaken = false;
    PageView::handleReleaseLogic(worldPoint);
}
