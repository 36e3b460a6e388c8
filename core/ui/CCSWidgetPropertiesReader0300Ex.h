#pragma once
// The game's property reader for layouts of version 250 and later: the
// engine's 0300 reader (list and page views) with the same additions as
// CCSWidgetPropertiesReader0250Ex. Main thread only.
#include "engine/guireader/WidgetPropertiesReader0300.h"

class CCSWidgetPropertiesReader0300Ex : public engine::WidgetPropertiesReader0300 {
public:
    engine::Widget* createWidget(const rapidjson::Value& document, const char* fileDirectory,
                                 const char* fileName) override;
    engine::Widget* widgetFromJsonDictionary(const rapidjson::Value& widgetObject) override;
    virtual void setPropsForCCSTextFieldExFromJsonDictionary(engine::Widget* widget, const rapidjson::Value& options);

protected:
    engine::Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) override;
    void loadTextureAtlas(const std::string& plistPath) override;
    void endTextureAtlases() override;
    void reportMissingDesignSize(const char* fileName) override;
    void readAnimations(const char* fileName, const rapidjson::Value& animation, engine::Widget* root) override;
};
