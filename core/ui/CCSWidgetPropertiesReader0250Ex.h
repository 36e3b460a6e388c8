#pragma once
// The game's property reader for layouts before version 250: the engine's
// 0250 reader with CCSTextFieldEx for "TextField" (created with its size,
// options by setPropsForCCSTextFieldExFromJsonDictionary), CCSLoadingBar for
// "LoadingBar" (engine loading-bar options), atlases queued to the
// asynchronous loader, and the timelines handed to ActionManagerEx. Lives
// for one widgetFromJsonFile call. Main thread only.
#include "engine/guireader/WidgetPropertiesReader0250.h"

class CCSWidgetPropertiesReader0250Ex : public engine::WidgetPropertiesReader0250 {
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
