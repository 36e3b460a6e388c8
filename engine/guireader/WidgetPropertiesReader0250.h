#pragma once
// The property reader of layout version 0250 (and the base of 0300): builds
// the kinds of FORMAT.md except list and page views, which it skips with
// their subtrees. The per-kind readers are public so that subclasses (the
// core's readers) can apply them to widgets they create themselves.
#include "engine/guireader/WidgetPropertiesReader.h"

namespace engine {

class Widget;

class WidgetPropertiesReader0250 : public WidgetPropertiesReader {
public:
    virtual void setPropsForButtonFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForCheckBoxFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForImageViewFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelAtlasFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelBMFontFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForLoadingBarFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForSliderFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForTextFieldFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForLayoutFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForScrollViewFromJsonDictionary(Widget* widget, const rapidjson::Value& options);

protected:
    Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) override;
    // The panel keys without the common and colour keys (shared by the views).
    void applyLayoutOptions(Widget* widget, const rapidjson::Value& options);
    void applyScrollViewOptions(Widget* widget, const rapidjson::Value& options);
};

}  // namespace engine
