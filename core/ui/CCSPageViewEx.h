#pragma once
// The script-facing horizontal pager: the engine page view, made in place of
// a placeholder panel of a screen layout, whose pages are built through a
// script create handler (or, without one, from a layout file), whose turns
// and page clicks go to script handlers, and whose touch turning can be
// switched off.
//
// Turns: when a settle of the engine page view ends on a page index other
// than the one last reported, the turn handler gets (view, index, page);
// the page is nil when it is not a CCSPageCellBase. The view does not take
// the engine's turning listener (a layer may own that); it hears the end of
// each settle through its frame update.
//
// Re-entrancy: the view and the sender are kept alive across every handler
// call. A showPageWithCount asked for during a page-view event or during a
// build runs when the outermost of them returns (the latest request wins);
// a build never nests.
//
// Turning off: new presses are ignored while turning is off; a touch whose
// press was taken while it was on still moves and is still released and
// settled. Main thread only.
#include <string>

#include "engine/base/CCArray.h"
#include "engine/gui/PageView.h"

class CCSPageCellBase;

class CCSPageViewEx : public engine::PageView {
public:
    CCSPageViewEx();
    ~CCSPageViewEx() override;

    static CCSPageViewEx* createWithLayout(engine::Layout* panel);
    static CCSPageViewEx* createWithJsonFile(engine::Layout* panel, const char* layoutFile);
    virtual bool initWithLayout(engine::Layout* panel);
    virtual bool initWithJsonFile(engine::Layout* panel, const char* layoutFile);

    const char* getScriptTypeName() const override { return "CCSPageViewEx"; }
    std::string getDescription() const override { return "CCSPageViewEx"; }

    void setPageCreateHandler(int handler);
    void setPageTurnHandler(int handler);
    void setClickCellHandler(int handler);
    int getPageCreateHandler() const { return m_pageCreateHandler; }

    // Rebuilds every page; returns the current page index.
    int showPageWithCount(int count);
    // Removes every page (bounded: at most the initial count of removals,
    // and it stops when one does not shrink the page list).
    void clearAllPages();

    void setPageTurnEnabled(bool enabled) { m_pageTurnEnabled = enabled; }
    bool getPageTurnEnabled() const { return m_pageTurnEnabled; }

    // None for an index out of range or another kind of page.
    CCSPageCellBase* getPageCell(int index) const;
    void jumpToPage(int index);
    void setLastPageIndex(int index) { m_lastPageIndex = index; }
    int getLastPageIndex() const { return m_lastPageIndex; }
    const std::string& getPageLayoutFile() const { return m_pageLayoutFile; }

    // Sends the page click (not without a page).
    virtual void onCellClick(CCSPageCellBase* cell, int index);

    void update(float dt) override;

protected:
    void handlePressLogic(const engine::CCPoint& worldPoint) override;
    void handleMoveLogic(const engine::CCPoint& worldPoint) override;
    void handleReleaseLogic(const engine::CCPoint& worldPoint) override;
    engine::Widget* createCloneInstance() override;

    // The turn check after a settle ended.
    void checkPageTurned();
    void callViewHandler(int handler, const std::vector<engine::ScriptArg>& args);
    void buildPages();

private:
    struct EventScope;
    void runDeferredRebuild();

    int m_pageCreateHandler = 0;
    int m_pageTurnHandler = 0;
    int m_pageClickHandler = 0;
    int m_pageCount = 0;
    std::string m_pageLayoutFile;
    bool m_pageTurnEnabled = true;
    int m_lastPageIndex = -1;

    bool m_pressTaken = false;  // the current touch was pressed while turning was on
    int m_eventDepth = 0;       // page-view events and builds under way
    bool m_building = false;
    bool m_rebuildPending = false;
    int m_pendingCount = 0;
};
