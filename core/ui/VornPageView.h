#pragma once
// The script page view with navigation: CCSPageViewEx plus the animated
// previous / next page and an immediate change of page without a turn event.
//
// setCurPage(p) (p in range and not the current index) moves the pages by
// −step × (p − c) with the relative page move of a drag (c the index before
// the change), makes p current and records it as the page last reported, so
// no turn event follows. The cell-size and scroll-speed settings refuse
// values that would stop the settling: a cell size of width 0 or less means
// "no cell size" (the view's width is the step), a speed factor of 0 or less
// keeps the previous factor. Out-of-range requests are ignored. Main thread
// only.
#include "core/ui/CCSPageViewEx.h"

class VornPageView : public CCSPageViewEx {
public:
    VornPageView();
    ~VornPageView() override;
    // An empty view (the script constructors).
    static VornPageView* create();
    static VornPageView* createWithLayout(engine::Layout* panel);
    static VornPageView* createWithJsonFile(engine::Layout* panel, const char* layoutFile);

    const char* getScriptTypeName() const override { return "VornPageView"; }
    std::string getDescription() const override { return "VornPageView"; }

    void scrollToLastPage();
    void scrollToNextPage();
    void setCurPage(int page);

    void setCellSize(const engine::CCSize& size);
    void setScrollSpeed(float factor);

protected:
    engine::Widget* createCloneInstance() override;
};
