/*
 * Builds list and page views from their parsed options and leaves the remaining kinds to the 0250
 * reader. The class name picks the widget at creation, while attaching a child goes by the
 * parent's actual type. Both setters apply the common keys first, then the panel keys, and the
 * colour keys last.
 */
#include "engine/guireader/WidgetPropertiesReader0300.h"

#include <algorithm>

#include <rapidjson/document.h>

#include "engine/base/CCTypeCast.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ListView.h"
#include "engine/gui/PageView.h"

namespace engine {

Widget* WidgetPropertiesReader0300::createWidgetForClass(const char* classname, const rapidjson::Value& options) {
    const LayoutWidgetKind kind = kindOfClass(classname);
    if (kind == LayoutWidgetKind::kListView) {
        Widget* widget = ListView::create();
        setPropsForListViewFromJsonDictionary(widget, options);
        return widget;
    }
    if (kind == LayoutWidgetKind::kPageView) {
        Widget* widget = PageView::create();
        setPropsForPageViewFromJsonDictionary(widget, options);
        return widget;
    }
    return WidgetPropertiesReader0250::createWidgetForClass(classname, options);
}

void WidgetPropertiesReader0300::addChildWidget(Widget* parent, Widget* child) {
    if (PageView* pages = cachedCast<PageView>(parent)) {
        // A child that is not a Layout leaves this branch and reaches the base call at the end;
        // the list test is not tried for a page view.
        if (Layout* page = cachedCast<Layout>(child)) {
            pages->addPage(page);
            return;
        }
    } else if (ListView* list = cachedCast<ListView>(parent)) {
        list->pushBackCustomItem(child);
        return;
    }
    WidgetPropertiesReader0250::addChildWidget(parent, child);
}

void WidgetPropertiesReader0300::setPropsForListViewFromJsonDictionary(Widget* widget,
                                                                       const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    applyScrollViewOptions(widget, options);
    // The cast is unchecked, so a caller applying this setter to its own widget must pass a
    // ListView.
    ListView* list = static_cast<ListView*>(widget);
    // Without a numeric gravity the list keeps the one it has. A number is clamped before the
    // cast, so 9 becomes 5 and -1 becomes 0.
    if (optionIsNumber(options, kOpt_gravity))
        list->setGravity(static_cast<ListViewGravity>(std::min(5, std::max(0, optionInt(options, kOpt_gravity)))));
    list->setItemsMargin(optionFloat(options, kOpt_itemMargin));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0300::setPropsForPageViewFromJsonDictionary(Widget* widget,
                                                                       const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

}  // namespace engine
