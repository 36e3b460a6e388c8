/*
 * Builds widgets for the newer layout format by catching two class names before the engine's 0300
 * reader sees them. A caught widget is created by a shared step and then filled from the same
 * options object; the remaining names, and the document walk itself, stay with the engine. Atlas
 * loading has two parts that belong together: each atlas is handed over on its own, and a closing
 * call ends the batch.
 */
#include "core/ui/CCSWidgetPropertiesReader0300Ex.h"

#include <cstring>

#include <rapidjson/document.h>

#include "core/ui/CCSWidgetPropertiesReaderExSteps.h"

engine::Widget* CCSWidgetPropertiesReader0300Ex::createWidget(const rapidjson::Value& document,
                                                              const char* fileDirectory, const char* fileName) {
    return engine::WidgetPropertiesReader0300::createWidget(document, fileDirectory, fileName);
}

engine::Widget* CCSWidgetPropertiesReader0300Ex::widgetFromJsonDictionary(const rapidjson::Value& widgetObject) {
    return engine::WidgetPropertiesReader0300::widgetFromJsonDictionary(widgetObject);
}

void CCSWidgetPropertiesReader0300Ex::setPropsForCCSTextFieldExFromJsonDictionary(engine::Widget* widget,
                                                                                const rapidjson::Value& options) {
    CCSReaderExSteps::applyTextFieldOptions(this, widget, options);
}

engine::Widget* CCSWidgetPropertiesReader0300Ex::createWidgetForClass(const char* classname,
                                                                      const rapidjson::Value& options) {
    if (!std::strcmp(classname, "TextField")) {
        engine::Widget* field = CCSReaderExSteps::createTextField(options);
        if (field) setPropsForCCSTextFieldExFromJsonDictionary(field, options);
        return field;
    }
    // The bar is a game object, but its options are read by the inherited loading-bar setter, so
    // it must remain a type which that setter accepts.
    if (!std::strcmp(classname, "LoadingBar")) {
        engine::Widget* bar = CCSReaderExSteps::createLoadingBar();
        if (bar) setPropsForLoadingBarFromJsonDictionary(bar, options);
        return bar;
    }
    return engine::WidgetPropertiesReader0300::createWidgetForClass(classname, options);
}

// The result of queueAtlas is dropped, so the caller is not told whether the frames are in the
// cache already or still to come.
void CCSWidgetPropertiesReader0300Ex::loadTextureAtlas(const std::string& plistPath) {
    CCSReaderExSteps::queueAtlas(plistPath);
}

void CCSWidgetPropertiesReader0300Ex::endTextureAtlases() { CCSReaderExSteps::endAtlases(); }

void CCSWidgetPropertiesReader0300Ex::reportMissingDesignSize(const char*) {
    CCSReaderExSteps::printDesignSizeError();
}

void CCSWidgetPropertiesReader0300Ex::readAnimations(const char* fileName, const rapidjson::Value& animation,
                                                     engine::Widget* root) {
    CCSReaderExSteps::handOverAnimations(fileName, animation, root);
}
