#include "core/ui/CCSWidgetPropertiesReaderExSteps.h"

#include <cstdio>

#include <rapidjson/document.h>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSLoadingBar.h"
#include "core/ui/CCSTextFieldEx.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/WidgetPropertiesReader.h"
#include "engine/textures/CCSpriteFrameCache.h"

using engine::DictionaryHelper;

namespace CCSReaderExSteps {

void textFieldCreationSize(const rapidjson::Value& options, float* width, float* height) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    float w = dh->getFloatValue_json(options, "width", 0.0f);
    float h = dh->getFloatValue_json(options, "height", 0.0f);
    *width = w > 0.0f ? w : 10.0f;
    *height = h > 0.0f ? h : 5.0f;
}

engine::Widget* createTextField(const rapidjson::Value& options) {
    float width = 0, height = 0;
    textFieldCreationSize(options, &width, &height);
    return CCSTextFieldEx::create(engine::CCSize(width, height));
}

void applyTextFieldOptions(engine::WidgetPropertiesReader* reader, engine::Widget* widget,
                           const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    reader->setPropsForWidgetFromJsonDictionary(widget, options);
    // "width" and "height" are the creation size (10 and 5 for missing or
    // not positive ones), not the common keys' size.
    float width = 0, height = 0;
    textFieldCreationSize(options, &width, &height);
    widget->setSize(engine::CCSize(width, height));
    CCSTextFieldEx* field = static_cast<CCSTextFieldEx*>(widget);
    if (dh->isString_json(options, "placeHolder")) field->setPlaceHolder(dh->getStringValue_json(options, "placeHolder"));
    field->setText(dh->getStringValue_json(options, "text", ""));
    if (dh->isNumber_json(options, "fontSize")) field->setFontSize(dh->getIntValue_json(options, "fontSize"));
    if (dh->isString_json(options, "fontName")) field->setFontName(dh->getStringValue_json(options, "fontName"));
    if (dh->isNumber_json(options, "touchSizeWidth") && dh->isNumber_json(options, "touchSizeHeight"))
        field->setTouchSize(engine::CCSize(dh->getFloatValue_json(options, "touchSizeWidth"),
                                           dh->getFloatValue_json(options, "touchSizeHeight")));
    bool limited = dh->getBooleanValue_json(options, "maxLengthEnable");
    field->setMaxLengthEnabled(limited);
    if (limited) field->setMaxLength(dh->getIntValue_json(options, "maxLength", 0));
    if (dh->getBooleanValue_json(options, "passwordEnable")) {
        field->setPasswordEnabled(true);
        if (dh->isString_json(options, "passwordStyleText"))
            field->setPasswordStyleText(dh->getStringValue_json(options, "passwordStyleText"));
    }
    reader->setColorPropsForWidgetFromJsonDictionary(widget, options);
}

engine::Widget* createLoadingBar() { return CCSLoadingBar::create(); }

bool queueAtlas(const std::string& plistPath) {
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    if (loader->getAsyncMode()) {
        loader->loadPlistFile(nullptr, plistPath.c_str(), nullptr, nullptr);
        return true;
    }
    engine::CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plistPath);
    return false;
}

void endAtlases() {
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    if (loader->getAsyncMode()) loader->endPlistLoad();
}

void printDesignSizeError() {
    std::printf("Read design size error!\n");
    std::fflush(stdout);
}

void handOverAnimations(const char* fileName, const rapidjson::Value& animation, engine::Widget* root) {
    ActionManagerEx::getInstance()->initWithDictionary(fileName, animation, root);
}

}  // namespace CCSReaderExSteps
