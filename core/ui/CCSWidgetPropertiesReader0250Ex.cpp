/*
 * Builds widgets through the engine's 0250 reader and steps in where the game differs. Widget
 * creation looks at the class name first: text fields and loading bars are made here, and other
 * names go on to the engine. Atlases, the design-size message and timelines go to the
 * CCSReaderExSteps functions, which the 0300 reader calls too, so a change there affects both
 * formats.
 */
#include "core/ui/CCSWidgetPropertiesReader0250Ex.h"

#include <cstring>

#include <rapidjson/document.h>

#include "core/ui/CCSWidgetPropertiesReaderExSteps.h"

engine::Widget* CCSWidgetPropertiesReader0250Ex::createWidget(const rapidjson::Value& document,
                                                              const char* fileDirectory, const char* fileName) {
    return engine::WidgetPropertiesReader0250::createWidget(document, fileDirectory, fileName);
}

engine::Widget* CCSWidgetPropertiesReader0250Ex::widgetFromJsonDictionary(const rapidjson::Value& widgetObject) {
    return engine::WidgetPropertiesReader0250::widgetFromJsonDictionary(widgetObject);
}

// Passes this reader along because the shared step calls back into it for the common and colour
// properties.
void CCSWidgetPropertiesReader0250Ex::setPropsForCCSTextFieldExFromJsonDictionary(engine::Widget* widget,
                                                                                const rapidjson::Value& options) {
    CCSReaderExSteps::applyTextFieldOptions(this, widget, options);
}

engine::Widget* CCSWidgetPropertiesReader0250Ex::createWidgetForClass(const char* classname,
                                                                      const rapidjson::Value& options) {
    // strcmp needs a non-null name and matches case exactly, so "textField" would go to the
    // engine. When creation gives null, the options are skipped and null is returned, without a
    // second try by the engine.
    if (!std::strcmp(classname, "TextField")) {
        engine::Widget* field = CCSReaderExSteps::createTextField(options);
        if (field) setPropsForCCSTextFieldExFromJsonDictionary(field, options);
        return field;
    }
    if (!std::strcmp(classname, "LoadingBar")) {
        engine::Widget* bar = CCSReaderExSteps::createLoadingBar();
        if (bar) setPropsForLoadingBarFromJsonDictionary(bar, options);
        return bar;
    }
    return engine::WidgetPropertiesReader0250::createWidgetForClass(classname, options);
}

void CCSWidgetPropertiesReader0250Ex::loadTextureAtlas(const std::string& plistPath) {
    CCSReaderExSteps::queueAtlas(plistPath);
}

void CCSWidgetPropertiesReader0250Ex::endTextureAtlases() { CCSReaderExSteps::endAtlases(); }

void CCSWidgetPropertiesReader0250Ex::reportMissingDesignSize(const char*) {
    CCSReaderExSteps::printDesignSizeError();
}

void CCSWidgetPropertiesReader0250Ex::readAnimations(const char* fileName, const rapidjson::Value& animation,
                                                     engine::Widget* root) {
    CCSReaderExSteps::handOverAnimations(fileName, animation, root);
}
