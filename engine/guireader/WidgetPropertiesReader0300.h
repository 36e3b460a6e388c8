#pragma once
// The property reader of layout version 0300: the 0250 kinds plus list views
// (children appended as custom items) and page views (Layout children added
// as pages, any other child as a plain child).
#include "engine/guireader/WidgetPropertiesReader0250.h"

namespace engine {

class WidgetPropertiesReader0300 : public WidgetPropertiesReader0250 {
public:
    virtual void setPropsForListViewFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForPageViewFromJsonDictionary(Widget* widget, const rapidjson::Value& options);

protected:
    Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) override;
    void addChildWidget(Widget* parent, Widget* child) override;
};

}  // namespace engine
