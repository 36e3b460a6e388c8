#include "engine/guireader/WidgetPropertiesReader0250.h"

#include <algorithm>
#include <cstring>

#include <rapidjson/document.h>

#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/Layout.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Slider.h"
#include "engine/gui/TextField.h"
#include "engine/guireader/DictionaryHelper.h"

namespace engine {

namespace {

uint8_t readerColourByte(const rapidjson::Value& options, const char* key, int def) {
    int v = DictionaryHelper::shareHelper()->getIntValue_json(options, key, def);
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

ccColor3B readerColour(const rapidjson::Value& options, const char* r, const char* g, const char* b) {
    return ccc3(readerColourByte(options, r, 255), readerColourByte(options, g, 255), readerColourByte(options, b, 255));
}

CCRect readerCapInsets(const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    return CCRect(dh->getFloatValue_json(options, "capInsetsX"), dh->getFloatValue_json(options, "capInsetsY"),
                  std::max(0.0f, dh->getFloatValue_json(options, "capInsetsWidth")),
                  std::max(0.0f, dh->getFloatValue_json(options, "capInsetsHeight")));
}

TextureResType readerTexType(int type) { return type == 1 ? UI_TEX_TYPE_PLIST : UI_TEX_TYPE_LOCAL; }

int readerPercent(const rapidjson::Value& options, int def) {
    int v = DictionaryHelper::shareHelper()->getIntValue_json(options, "percent", def);
    return std::min(100, std::max(0, v));
}

}  // namespace

Widget* WidgetPropertiesReader0250::createWidgetForClass(const char* classname, const rapidjson::Value& options) {
    Widget* widget = nullptr;
    if (!std::strcmp(classname, "Button") || !std::strcmp(classname, "TextButton")) {
        widget = Button::create();
        setPropsForButtonFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "CheckBox")) {
        widget = CheckBox::create();
        setPropsForCheckBoxFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "Label") || !std::strcmp(classname, "TextArea")) {
        widget = Label::create();
        setPropsForLabelFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "LabelAtlas")) {
        widget = LabelAtlas::create();
        setPropsForLabelAtlasFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "LabelBMFont")) {
        widget = LabelBMFont::create();
        setPropsForLabelBMFontFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "LoadingBar")) {
        widget = LoadingBar::create();
        setPropsForLoadingBarFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "TextField")) {
        widget = TextField::create();
        setPropsForTextFieldFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "ImageView")) {
        widget = ImageView::create();
        setPropsForImageViewFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "Panel")) {
        widget = Layout::create();
        setPropsForLayoutFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "Slider")) {
        widget = Slider::create();
        setPropsForSliderFromJsonDictionary(widget, options);
    } else if (!std::strcmp(classname, "ScrollView") || !std::strcmp(classname, "DragPanel")) {
        widget = ScrollView::create();
        setPropsForScrollViewFromJsonDictionary(widget, options);
    }
    return widget;
}

void WidgetPropertiesReader0250::setPropsForButtonFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    Button* button = static_cast<Button*>(widget);
    bool scale9 = dh->getBooleanValue_json(options, "scale9Enable");
    button->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, "normalData", &path, &type)) button->loadTextureNormal(path.c_str(), readerTexType(type));
    if (readResource(options, "pressedData", &path, &type)) button->loadTexturePressed(path.c_str(), readerTexType(type));
    if (readResource(options, "disabledData", &path, &type))
        button->loadTextureDisabled(path.c_str(), readerTexType(type));
    if (scale9) {
        button->setCapInsets(readerCapInsets(options));
        if (dh->isNumber_json(options, "width") && dh->isNumber_json(options, "height"))
            button->setSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "width")),
                                   std::max(0.0f, dh->getFloatValue_json(options, "height"))));
    }
    button->setTitleText(dh->getStringValue_json(options, "text", ""));
    if (dh->isString_json(options, "fontName")) button->setTitleFontName(dh->getStringValue_json(options, "fontName"));
    if (dh->isNumber_json(options, "fontSize")) button->setTitleFontSize(dh->getIntValue_json(options, "fontSize"));
    if (dh->isNumber_json(options, "textColorR") && dh->isNumber_json(options, "textColorG") &&
        dh->isNumber_json(options, "textColorB"))
        button->setTitleColor(readerColour(options, "textColorR", "textColorG", "textColorB"));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForCheckBoxFromJsonDictionary(Widget* widget,
                                                                       const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    CheckBox* box = static_cast<CheckBox*>(widget);
    std::string path;
    int type = 0;
    if (readResource(options, "backGroundBoxData", &path, &type))
        box->loadTextureBackGround(path.c_str(), readerTexType(type));
    if (readResource(options, "backGroundBoxSelectedData", &path, &type))
        box->loadTextureBackGroundSelected(path.c_str(), readerTexType(type));
    if (readResource(options, "frontCrossData", &path, &type))
        box->loadTextureFrontCross(path.c_str(), readerTexType(type));
    if (readResource(options, "backGroundBoxDisabledData", &path, &type))
        box->loadTextureBackGroundDisabled(path.c_str(), readerTexType(type));
    if (readResource(options, "frontCrossDisabledData", &path, &type))
        box->loadTextureFrontCrossDisabled(path.c_str(), readerTexType(type));
    box->setSelectedState(dh->getBooleanValue_json(options, "selectedState"));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForImageViewFromJsonDictionary(Widget* widget,
                                                                        const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    ImageView* image = static_cast<ImageView*>(widget);
    bool scale9 = dh->getBooleanValue_json(options, "scale9Enable");
    image->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, "fileNameData", &path, &type)) image->loadTexture(path.c_str(), readerTexType(type));
    if (scale9) {
        image->setCapInsets(readerCapInsets(options));
        if (dh->isNumber_json(options, "width") && dh->isNumber_json(options, "height"))
            image->setSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "width")),
                                  std::max(0.0f, dh->getFloatValue_json(options, "height"))));
    }
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    Label* label = static_cast<Label*>(widget);
    if (dh->isString_json(options, "fontName")) label->setFontName(dh->getStringValue_json(options, "fontName"));
    if (dh->isNumber_json(options, "fontSize")) label->setFontSize(dh->getIntValue_json(options, "fontSize"));
    if (dh->isNumber_json(options, "areaWidth") && dh->isNumber_json(options, "areaHeight"))
        label->setTextAreaSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "areaWidth")),
                                      std::max(0.0f, dh->getFloatValue_json(options, "areaHeight"))));
    if (dh->isNumber_json(options, "hAlignment"))
        label->setTextHorizontalAlignment(
            static_cast<CCTextAlignment>(std::min(2, std::max(0, dh->getIntValue_json(options, "hAlignment")))));
    if (dh->isNumber_json(options, "vAlignment"))
        label->setTextVerticalAlignment(static_cast<CCVerticalTextAlignment>(
            std::min(2, std::max(0, dh->getIntValue_json(options, "vAlignment")))));
    label->setText(dh->getStringValue_json(options, "text", ""));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelAtlasFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    LabelAtlas* atlas = static_cast<LabelAtlas*>(widget);
    std::string path;
    int type = 0;
    if (readResource(options, "charMapFileData", &path, &type) && type == 0) {
        const char* start = dh->getStringValue_json(options, "startCharMap", "0");
        atlas->setProperty(dh->getStringValue_json(options, "stringValue", ""), path.c_str(),
                           std::max(0, dh->getIntValue_json(options, "itemWidth")),
                           std::max(0, dh->getIntValue_json(options, "itemHeight")), *start ? start : "0");
    }
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelBMFontFromJsonDictionary(Widget* widget,
                                                                          const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    LabelBMFont* label = static_cast<LabelBMFont*>(widget);
    std::string path;
    int type = 0;
    if (readResource(options, "fileNameData", &path, &type) && type == 0) label->setFntFile(path.c_str());
    label->setText(dh->getStringValue_json(options, "text", ""));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLoadingBarFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    LoadingBar* bar = static_cast<LoadingBar*>(widget);
    bool scale9 = dh->getBooleanValue_json(options, "scale9Enable");
    bar->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, "textureData", &path, &type)) bar->loadTexture(path.c_str(), readerTexType(type));
    if (scale9) {
        bar->setCapInsets(readerCapInsets(options));
        if (dh->isNumber_json(options, "width") && dh->isNumber_json(options, "height"))
            bar->setSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "width")),
                                std::max(0.0f, dh->getFloatValue_json(options, "height"))));
    }
    bar->setDirection(dh->getIntValue_json(options, "direction") == 1 ? LoadingBarTypeRight : LoadingBarTypeLeft);
    bar->setPercent(readerPercent(options, 100));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForSliderFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    Slider* slider = static_cast<Slider*>(widget);
    bool scale9 = dh->getBooleanValue_json(options, "scale9Enable");
    slider->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, "barFileNameData", &path, &type)) slider->loadBarTexture(path.c_str(), readerTexType(type));
    if (scale9) {
        slider->setCapInsets(readerCapInsets(options));
        if (dh->isNumber_json(options, "width") && dh->isNumber_json(options, "height"))
            slider->setSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "width")),
                                   std::max(0.0f, dh->getFloatValue_json(options, "height"))));
    }
    if (readResource(options, "progressBarData", &path, &type))
        slider->loadProgressBarTexture(path.c_str(), readerTexType(type));
    if (readResource(options, "ballNormalData", &path, &type))
        slider->loadSlidBallTextureNormal(path.c_str(), readerTexType(type));
    if (readResource(options, "ballPressedData", &path, &type))
        slider->loadSlidBallTexturePressed(path.c_str(), readerTexType(type));
    if (readResource(options, "ballDisabledData", &path, &type))
        slider->loadSlidBallTextureDisabled(path.c_str(), readerTexType(type));
    slider->setPercent(readerPercent(options, 0));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForTextFieldFromJsonDictionary(Widget* widget,
                                                                        const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    setPropsForWidgetFromJsonDictionary(widget, options);
    TextField* field = static_cast<TextField*>(widget);
    if (dh->isString_json(options, "placeHolder")) field->setPlaceHolder(dh->getStringValue_json(options, "placeHolder"));
    if (dh->isNumber_json(options, "fontSize")) field->setFontSize(dh->getIntValue_json(options, "fontSize"));
    if (dh->isString_json(options, "fontName")) field->setFontName(dh->getStringValue_json(options, "fontName"));
    if (dh->isNumber_json(options, "touchSizeWidth") && dh->isNumber_json(options, "touchSizeHeight"))
        field->setTouchSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "touchSizeWidth")),
                                   std::max(0.0f, dh->getFloatValue_json(options, "touchSizeHeight"))));
    // The limit first, so that the text is cut by the layout's own limit.
    bool limited = dh->getBooleanValue_json(options, "maxLengthEnable");
    int maxLength = dh->getIntValue_json(options, "maxLength");
    if (limited && maxLength > 0) field->setMaxLength(maxLength);
    field->setMaxLengthEnabled(limited && maxLength > 0);
    field->setText(dh->getStringValue_json(options, "text", ""));
    bool password = dh->getBooleanValue_json(options, "passwordEnable");
    field->setPasswordEnabled(password);
    if (password) field->setPasswordStyleText(dh->getStringValue_json(options, "passwordStyleText", "*"));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::applyLayoutOptions(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    Layout* panel = static_cast<Layout*>(widget);
    panel->setClippingEnabled(dh->getBooleanValue_json(options, "clipAble"));
    bool scale9 = dh->getBooleanValue_json(options, "backGroundScale9Enable");
    panel->setBackGroundImageScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, "backGroundImageData", &path, &type))
        panel->setBackGroundImage(path.c_str(), readerTexType(type));
    if (scale9) panel->setBackGroundImageCapInsets(readerCapInsets(options));
    int colorType = std::min(2, std::max(0, dh->getIntValue_json(options, "colorType")));
    panel->setBackGroundColorType(static_cast<LayoutBackGroundColorType>(colorType));
    if (colorType == 2) {
        panel->setBackGroundColor(readerColour(options, "bgStartColorR", "bgStartColorG", "bgStartColorB"),
                                  readerColour(options, "bgEndColorR", "bgEndColorG", "bgEndColorB"));
        panel->setBackGroundColorVector(
            CCPoint(dh->getFloatValue_json(options, "vectorX"), dh->getFloatValue_json(options, "vectorY", -0.5f)));
    } else {
        panel->setBackGroundColor(readerColour(options, "bgColorR", "bgColorG", "bgColorB"));
    }
    panel->setBackGroundColorOpacity(readerColourByte(options, "bgColorOpacity", 255));
    int layoutType = std::min(3, std::max(0, dh->getIntValue_json(options, "layoutType")));
    panel->setLayoutType(static_cast<LayoutType>(layoutType));
}

void WidgetPropertiesReader0250::setPropsForLayoutFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::applyScrollViewOptions(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    ScrollView* view = static_cast<ScrollView*>(widget);
    CCSize size = view->getSize();
    view->setInnerContainerSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "innerWidth", size.width)),
                                       std::max(0.0f, dh->getFloatValue_json(options, "innerHeight", size.height))));
    int direction = std::min(3, std::max(0, dh->getIntValue_json(options, "direction", 1)));
    view->setDirection(static_cast<SCROLLVIEW_DIR>(direction));
    view->setBounceEnabled(dh->getBooleanValue_json(options, "bounceEnable"));
}

void WidgetPropertiesReader0250::setPropsForScrollViewFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    applyScrollViewOptions(widget, options);
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

}  // namespace engine
