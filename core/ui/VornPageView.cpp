/*
 * Adds bounds-checked navigation and stricter settings to the page view. The previous and next
 * steps work out a neighbouring index and hand it to scrollToPage, while setCurPage shifts the
 * pages itself and updates both page indices. The two setters filter their value before the base
 * class sees it.
 */
#include "core/ui/VornPageView.h"

#include <cmath>

#include "engine/base/CCLog.h"

using namespace engine;

VornPageView::VornPageView() = default;
VornPageView::~VornPageView() = default;

VornPageView* VornPageView::create() {
    VornPageView* view = new VornPageView();
    return autoreleasedIf(view, view->PageView::init());
}

VornPageView* VornPageView::createWithLayout(Layout* panel) {
    VornPageView* view = new VornPageView();
    return autoreleasedIf(view, view->initWithLayout(panel));
}

VornPageView* VornPageView::createWithJsonFile(Layout* panel, const char* layoutFile) {
    VornPageView* view = new VornPageView();
    return autoreleasedIf(view, view->initWithJsonFile(panel, layoutFile));
}

Widget* VornPageView::createCloneInstance() { return VornPageView::create(); }

void VornPageView::scrollToLastPage() {
    const int c = getCurPageIndex();
    const int n = getPageCount();
    // Goes one page back, not to the end: from page 2 to page 1, from page 0 nowhere.
    if (c > 0 && c <= n - 1) scrollToPage(c - 1);
}

void VornPageView::scrollToNextPage() {
    const int c = getCurPageIndex();
    const int n = getPageCount();
    if (c >= 0 && c + 1 < n) scrollToPage(c + 1);
}

void VornPageView::setCurPage(int page) {
    if (page < 0 || page >= getPageCount()) return;
    const float step = getPageStep();
    const int current = getCurPageIndex();
    if (page == current) return;
    // From page 1 to page 3 with a step of 300 the shift is -600; current was read above because
    // this call overwrites the index.
    setCurPageIndex(page);
    // The move is relative: from page c it takes (p − c) steps.
    scrollPages(-step * static_cast<float>(page - current));
    setLastPageIndex(page);
}

void VornPageView::setCellSize(const CCSize& size) {
    // The comparison is negated so that NaN, for which it is false, is refused too.
    if (!(size.width > 0) || !std::isfinite(size.width)) {
        PageView::setCellSize(CCSize(0, 0));
        return;
    }
    PageView::setCellSize(size);
}

void VornPageView::setScrollSpeed(float factor) {
    if (!(factor > 0) || !std::isfinite(factor)) {
        log("[c++][VornPageView] scroll speed %f ignored (the factor stays %f)", factor, getScrollSpeed());
        return;
    }
    PageView::setScrollSpeed(factor);
}
