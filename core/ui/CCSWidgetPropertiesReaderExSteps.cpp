/*
 * Holds the work that both game readers delegate, as free functions without state of their own. A
 * text field passes through two of them: it is created with a size, then given its options, and
 * both take the size from the same helper so that they agree. The atlas functions ask the loader
 * for its async mode on every call, so the mode must stay the same from the first queued atlas to
 * the closing call, or the batch is left open.
 */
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

// Each side falls back on its own: width 120 with height -3 gives 120 by 5.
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

// The widget must be a CCSTextFieldEx, since the cast below is unchecked. Options that are missing
// or of the wrong type mostly leave the field's current value alone; the text and the length limit
// are set regardless.
void applyTextFieldOptions(engine::WidgetPropertiesReader* reader, engine::Widget* widget,
                           const rapidjson::Value& options) {
    using namespace engine;
    const WidgetPropertiesReader& r = *reader;
    reader->setPropsForWidgetFromJsonDictionary(widget, options);
    // "width" and "height" are the creation size (10 and 5 for missing or
    // not positive ones), not the common keys' size.
    float width = 0, height = 0;
    textFieldCreationSize(options, &width, &height);
    // Must follow the common properties, which may have set another size.
    widget->setSize(CCSize(width, height));
    CCSTextFieldEx* field = static_cast<CCSTextFieldEx*>(widget);
    if (r.optionIsText(options, kOpt_placeHolder)) field->setPlaceHolder(r.optionText(options, kOpt_placeHolder));
    // Set even when the option is missing, which empties the field.
    field->setText(r.optionText(options, kOpt_text, ""));
    if (r.optionIsNumber(options, kOpt_fontSize)) field->setFontSize(r.optionInt(options, kOpt_fontSize));
    if (r.optionIsText(options, kOpt_fontName)) field->setFontName(r.optionText(options, kOpt_fontName));
    // Both sides must be numbers; one alone is ignored.
    if (r.optionIsNumber(options, kOpt_touchSizeWidth) && r.optionIsNumber(options, kOpt_touchSizeHeight))
        field->setTouchSize(
            CCSize(r.optionFloat(options, kOpt_touchSizeWidth), r.optionFloat(options, kOpt_touchSizeHeight)));
    bool limited = r.optionBool(options, kOpt_maxLengthEnable);
    field->setMaxLengthEnabled(limited);
    // An enabled limit without a maxLength value becomes a limit of 0.
    if (limited) field->setMaxLength(r.optionInt(options, kOpt_maxLength, 0));
    // Password mode is only switched on here; a false or missing option does not switch it off.
    if (r.optionBool(options, kOpt_passwordEnable)) {
        field->setPasswordEnabled(true);
        if (r.optionIsText(options, kOpt_passwordStyleText))
            field->setPasswordStyleText(r.optionText(options, kOpt_passwordStyleText));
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
    // Flushed so that the message shows at once even when output is buffered.
    std::fflush(stdout);
}

void handOverAnimations(const char* fileName, const rapidjson::Value& animation, engine::Widget* root) {
    ActionManagerEx::getInstance()->initWithDictionary(fileName, animation, root);
}

}  // namespace CCSReaderExSteps
