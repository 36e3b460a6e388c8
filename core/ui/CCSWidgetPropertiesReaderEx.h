#pragma once
// The game's additions to an engine property reader, the same for every
// format version: CCSTextFieldEx for "TextField" (created with its size,
// options by setPropsForCCSTextFieldExFromJsonDictionary), CCSLoadingBar for
// "LoadingBar" (engine loading-bar options), atlases queued to the
// asynchronous loader, the design-size message, and the timelines handed to
// ActionManagerEx. Base is the engine reader of the version
// (WidgetPropertiesReader0250 or WidgetPropertiesReader0300). Main thread only.
#include <string>

#include <rapidjson/document.h>

#include "core/ui/CCSWidgetPropertiesReaderExSteps.h"
#include "engine/guireader/LayoutOptions.h"

template <class Base>
class CCSWidgetPropertiesReaderEx : public Base {
public:
    engine::Widget* createWidget(const rapidjson::Value& document, const char* fileDirectory,
                                 const char* fileName) override {
        return Base::createWidget(document, fileDirectory, fileName);
    }
    engine::Widget* widgetFromJsonDictionary(const rapidjson::Value& widgetObject) override {
        return Base::widgetFromJsonDictionary(widgetObject);
    }
    virtual void setPropsForCCSTextFieldExFromJsonDictionary(engine::Widget* widget, const rapidjson::Value& options) {
        CCSReaderExSteps::applyTextFieldOptions(this, widget, options);
    }

protected:
    engine::Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) override {
        const engine::LayoutWidgetKind kind = this->kindOfClass(classname);
        if (kind == engine::LayoutWidgetKind::kTextField) {
            engine::Widget* field = CCSReaderExSteps::createTextField(options);
            if (field) setPropsForCCSTextFieldExFromJsonDictionary(field, options);
            return field;
        }
        if (kind == engine::LayoutWidgetKind::kLoadingBar) {
            engine::Widget* bar = CCSReaderExSteps::createLoadingBar();
            if (bar) this->setPropsForLoadingBarFromJsonDictionary(bar, options);
            return bar;
        }
        return Base::createWidgetForClass(classname, options);
    }
    void loadTextureAtlas(const std::string& plistPath) override { CCSReaderExSteps::queueAtlas(plistPath); }
    void endTextureAtlases() override { CCSReaderExSteps::endAtlases(); }
    void reportMissingDesignSize(const char*) override { CCSReaderExSteps::printDesignSizeError(); }
    void readAnimations(const char* fileName, const rapidjson::Value& animation, engine::Widget* root) override {
        CCSReaderExSteps::handOverAnimations(fileName, animation, root);
    }
};
