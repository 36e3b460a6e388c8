#pragma once
// A page of the script page view: a panel holding the widget tree of a
// layout (read from a file, cloned from the class-wide clone source, or a
// given panel), with the cell lookups and handlers of CCSCellBaseCommon.
// A click on the page sends (page, pageIndex) to its click handler, then
// tells the page view that owns it (while the page is still that view's
// child); a named button's click sends only the button.
//
// pageIndex: the page's build position in its page view; −1 for a page
// made outside a page view. Main thread only.
#include "core/ui/CCSItemCellBaseCommon.h"

class CCSPageViewEx;

class CCSPageCellBase : public CCSCellBaseCommon {
public:
    CCSPageCellBase();
    ~CCSPageCellBase() override;
    // Autoreleased; none when the layout cannot be read.
    static CCSPageCellBase* create(const char* layoutFile);
    // The panel itself becomes the content (taken from its parent first);
    // none without a panel.
    static CCSPageCellBase* createWithLayout(engine::Layout* panel);
    bool initWithJson(const char* layoutFile);
    bool initWithPanel(engine::Layout* panel);

    const char* getScriptTypeName() const override { return "CCSPageCellBase"; }
    std::string getDescription() const override { return "CCSPageCellBase"; }

    // Into the content with the node's own z-order and tag (the page itself
    // without content).
    void addChild_Dynamic(engine::CCNode* node);

    int getPageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }
    CCSPageViewEx* getOwnerPageView() const { return m_owner; }
    void setOwnerPageView(CCSPageViewEx* owner) { m_owner = owner; }

    // The class-wide clone source (retained while set): pages made by
    // create(file) clone it instead of reading their file.
    static void setCloneSource(engine::Widget* widget);
    static engine::Widget* getCloneSource();
    void setAsCloneObj(bool flag) { setCloneSource(flag ? m_content : nullptr); }

protected:
    int cellEventIndex() const override { return m_pageIndex; }
    void afterCellClick() override;

private:
    int m_pageIndex = -1;
    CCSPageViewEx* m_owner = nullptr;  // not retained; used while the page is its child
};
