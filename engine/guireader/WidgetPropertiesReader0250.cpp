/*
 * Builds one widget for a class name and copies the values of its "options" object onto it.
 * Creation picks the kind in one switch and hands the new widget to that kind's setter, which
 * applies the common keys, then its own keys, then the colour keys. Values are read through the
 * base reader's typed option calls, so a value of the wrong type counts as missing, and numbers
 * with a limited range are clamped before they reach the widget. Panels and scroll views share one
 * step for the layout keys, and the scroll view adds its own after it. Nothing is kept here
 * between widgets; the option table and the layout directory behind resource paths belong to the
 * base class.
 */
#include "engine/guireader/WidgetPropertiesReader0250.h"

#include <algorithm>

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

namespace engine {

namespace {

// Clamps before narrowing: 300 becomes 255 and -5 becomes 0, whereas a bare cast to eight bits
// would turn 300 into 44. The default stands in for a missing value and passes through the same
// clamp.
uint8_t readerColourByte(const WidgetPropertiesReader& r, const rapidjson::Value& options, LayoutOption key,
                         int def) {
    int v = r.optionInt(options, key, def);
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

// Each channel falls back to 255 on its own. With no keys at all the result is white; with only a
// red of 0 it is (0, 255, 255).
ccColor3B readerColour(const WidgetPropertiesReader& r, const rapidjson::Value& options, LayoutOption red,
                       LayoutOption green, LayoutOption blue) {
    return ccc3(readerColourByte(r, options, red, 255), readerColourByte(r, options, green, 255),
                readerColourByte(r, options, blue, 255));
}

// A missing key counts as 0, so no keys give an empty rectangle. Width and height are held at 0 or
// more, while x and y pass through as written, negative values included.
CCRect readerCapInsets(const WidgetPropertiesReader& r, const rapidjson::Value& options) {
    return CCRect(r.optionFloat(options, kOpt_capInsetsX), r.optionFloat(options, kOpt_capInsetsY),
                  std::max(0.0f, r.optionFloat(options, kOpt_capInsetsWidth)),
                  std::max(0.0f, r.optionFloat(options, kOpt_capInsetsHeight)));
}

// Only 1 selects a sprite-frame name; any other number is treated as a plain file.
TextureResType readerTexType(int type) { return type == 1 ? UI_TEX_TYPE_PLIST : UI_TEX_TYPE_LOCAL; }

// Keeps the result within 0 to 100: 150 gives 100, -5 gives 0. The caller chooses the default
// because the kinds differ: a loading bar passes 100, a slider 0.
int readerPercent(const WidgetPropertiesReader& r, const rapidjson::Value& options, int def) {
    int v = r.optionInt(options, kOpt_percent, def);
    return std::min(100, std::max(0, v));
}

}  // namespace

// Each case pairs a create call with the setter of the same kind. The setters cast the widget with
// static_cast and no check, so a new case must keep that pairing; a mismatch would compile and
// then call methods on the wrong type.
Widget* WidgetPropertiesReader0250::createWidgetForClass(const char* classname, const rapidjson::Value& options) {
    Widget* widget = nullptr;
    // kindOfClass compares the name's pointer with the remembered one, not its text. The name of
    // the widget being built therefore reuses the kind already found, and any other pointer goes
    // through the full lookup.
    switch (kindOfClass(classname)) {
        case LayoutWidgetKind::kButton:
            widget = Button::create();
            setPropsForButtonFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kCheckBox:
            widget = CheckBox::create();
            setPropsForCheckBoxFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kLabel:
            widget = Label::create();
            setPropsForLabelFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kLabelAtlas:
            widget = LabelAtlas::create();
            setPropsForLabelAtlasFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kLabelBMFont:
            widget = LabelBMFont::create();
            setPropsForLabelBMFontFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kLoadingBar:
            widget = LoadingBar::create();
            setPropsForLoadingBarFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kTextField:
            widget = TextField::create();
            setPropsForTextFieldFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kImageView:
            widget = ImageView::create();
            setPropsForImageViewFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kPanel:
            widget = Layout::create();
            setPropsForLayoutFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kSlider:
            widget = Slider::create();
            setPropsForSliderFromJsonDictionary(widget, options);
            break;
        case LayoutWidgetKind::kScrollView:
            widget = ScrollView::create();
            setPropsForScrollViewFromJsonDictionary(widget, options);
            break;
        // Unknown names, and kinds that have no case above, leave the result null. The base reader
        // then builds nothing for that object, its children included.
        default:
            break;
    }
    return widget;
}

// The widget must be a Button. The common keys go first and the colour keys last, an order every
// setter here keeps, so a key handled in both places ends with the later value.
void WidgetPropertiesReader0250::setPropsForButtonFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    Button* button = static_cast<Button*>(widget);
    bool scale9 = optionBool(options, kOpt_scale9Enable);
    button->setScale9Enabled(scale9);
    // One path and type pair serves all three textures. They are used only after readResource
    // returns true, so a missing entry skips its load and does not repeat the previous texture.
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_normalData, &path, &type))
        button->loadTextureNormal(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_pressedData, &path, &type))
        button->loadTexturePressed(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_disabledData, &path, &type))
        button->loadTextureDisabled(path.c_str(), readerTexType(type));
    // Cap insets and the explicit size apply to scale-9 buttons only. The size needs both numbers:
    // a width without a height changes nothing here, while a width of -10 with a height of 40
    // gives 0 by 40.
    if (scale9) {
        button->setCapInsets(readerCapInsets(*this, options));
        if (optionIsNumber(options, kOpt_width) && optionIsNumber(options, kOpt_height))
            button->setSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_width)),
                                   std::max(0.0f, optionFloat(options, kOpt_height))));
    }
    // A missing text still sets an empty title, unlike the font name and size below, which leave
    // the button's own values alone when their key is missing.
    button->setTitleText(optionText(options, kOpt_text, ""));
    if (optionIsText(options, kOpt_fontName)) button->setTitleFontName(optionText(options, kOpt_fontName));
    if (optionIsNumber(options, kOpt_fontSize)) button->setTitleFontSize(optionInt(options, kOpt_fontSize));
    // The title colour changes only when all three channels are numbers. One missing channel
    // leaves the current colour, so readerColour is not left to fill the gap with 255.
    if (optionIsNumber(options, kOpt_textColorR) && optionIsNumber(options, kOpt_textColorG) &&
        optionIsNumber(options, kOpt_textColorB))
        button->setTitleColor(readerColour(*this, options, kOpt_textColorR, kOpt_textColorG, kOpt_textColorB));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

// The five textures are independent: each missing one is skipped and the others still load. The
// widget must be a CheckBox.
void WidgetPropertiesReader0250::setPropsForCheckBoxFromJsonDictionary(Widget* widget,
                                                                       const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    CheckBox* box = static_cast<CheckBox*>(widget);
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_backGroundBoxData, &path, &type))
        box->loadTextureBackGround(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_backGroundBoxSelectedData, &path, &type))
        box->loadTextureBackGroundSelected(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_frontCrossData, &path, &type))
        box->loadTextureFrontCross(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_backGroundBoxDisabledData, &path, &type))
        box->loadTextureBackGroundDisabled(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_frontCrossDisabledData, &path, &type))
        box->loadTextureFrontCrossDisabled(path.c_str(), readerTexType(type));
    // Set even when the key is missing, which gives an unselected box.
    box->setSelectedState(optionBool(options, kOpt_selectedState));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

// The widget must be an ImageView. The scale-9 flag is written in both cases, so a missing key
// turns it off explicitly, and the cap insets follow once the texture has been requested.
void WidgetPropertiesReader0250::setPropsForImageViewFromJsonDictionary(Widget* widget,
                                                                        const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    ImageView* image = static_cast<ImageView*>(widget);
    bool scale9 = optionBool(options, kOpt_scale9Enable);
    image->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_fileNameData, &path, &type)) image->loadTexture(path.c_str(), readerTexType(type));
    // Without scale-9 this step ignores width and height, leaving the size to the common keys and
    // the image itself.
    if (scale9) {
        image->setCapInsets(readerCapInsets(*this, options));
        if (optionIsNumber(options, kOpt_width) && optionIsNumber(options, kOpt_height))
            image->setSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_width)),
                                  std::max(0.0f, optionFloat(options, kOpt_height))));
    }
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    Label* label = static_cast<Label*>(widget);
    if (optionIsText(options, kOpt_fontName)) label->setFontName(optionText(options, kOpt_fontName));
    if (optionIsNumber(options, kOpt_fontSize)) label->setFontSize(optionInt(options, kOpt_fontSize));
    // Both dimensions must be numbers, otherwise the label keeps its own text area. Negative
    // values become 0.
    if (optionIsNumber(options, kOpt_areaWidth) && optionIsNumber(options, kOpt_areaHeight))
        label->setTextAreaSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_areaWidth)),
                                      std::max(0.0f, optionFloat(options, kOpt_areaHeight))));
    // Clamped to 0 to 2 before the cast, so the enum cannot receive a value outside its three
    // alignments: 7 becomes 2 and -1 becomes 0. A missing key leaves the label's own alignment,
    // and the vertical one below follows the same rule.
    if (optionIsNumber(options, kOpt_hAlignment))
        label->setTextHorizontalAlignment(
            static_cast<CCTextAlignment>(std::min(2, std::max(0, optionInt(options, kOpt_hAlignment)))));
    if (optionIsNumber(options, kOpt_vAlignment))
        label->setTextVerticalAlignment(static_cast<CCVerticalTextAlignment>(
            std::min(2, std::max(0, optionInt(options, kOpt_vAlignment)))));
    label->setText(optionText(options, kOpt_text, ""));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelAtlasFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    LabelAtlas* atlas = static_cast<LabelAtlas*>(widget);
    std::string path;
    int type = 0;
    // The type is examined only after a successful read. A sprite-frame name (type 1) is refused,
    // and then the whole setProperty call is skipped, so the string value is not applied either.
    if (readResource(options, kOpt_charMapFileData, &path, &type) && type == 0) {
        // Two fallbacks lead to "0": a missing key takes the default here, and an empty text is
        // caught by the *start test in the call. The pointer is never null, so that test can read
        // it.
        const char* start = optionText(options, kOpt_startCharMap, "0");
        atlas->setProperty(optionText(options, kOpt_stringValue, ""), path.c_str(),
                           std::max(0, optionInt(options, kOpt_itemWidth)),
                           std::max(0, optionInt(options, kOpt_itemHeight)), *start ? start : "0");
    }
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLabelBMFontFromJsonDictionary(Widget* widget,
                                                                          const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    LabelBMFont* label = static_cast<LabelBMFont*>(widget);
    std::string path;
    int type = 0;
    // As with the atlas label, only a plain file is accepted. Here the text below is set whether
    // or not a font was found.
    if (readResource(options, kOpt_fileNameData, &path, &type) && type == 0) label->setFntFile(path.c_str());
    label->setText(optionText(options, kOpt_text, ""));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForLoadingBarFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    LoadingBar* bar = static_cast<LoadingBar*>(widget);
    bool scale9 = optionBool(options, kOpt_scale9Enable);
    bar->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_textureData, &path, &type)) bar->loadTexture(path.c_str(), readerTexType(type));
    if (scale9) {
        bar->setCapInsets(readerCapInsets(*this, options));
        if (optionIsNumber(options, kOpt_width) && optionIsNumber(options, kOpt_height))
            bar->setSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_width)),
                                std::max(0.0f, optionFloat(options, kOpt_height))));
    }
    // Only 1 means right; a missing key or any other number means left.
    bar->setDirection(optionInt(options, kOpt_direction) == 1 ? LoadingBarTypeRight : LoadingBarTypeLeft);
    // A bar without a percent starts full.
    bar->setPercent(readerPercent(*this, options, 100));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForSliderFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    Slider* slider = static_cast<Slider*>(widget);
    bool scale9 = optionBool(options, kOpt_scale9Enable);
    slider->setScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_barFileNameData, &path, &type))
        slider->loadBarTexture(path.c_str(), readerTexType(type));
    // These values are applied after the bar texture and before the progress and ball textures. As
    // elsewhere, the size needs both numbers.
    if (scale9) {
        slider->setCapInsets(readerCapInsets(*this, options));
        if (optionIsNumber(options, kOpt_width) && optionIsNumber(options, kOpt_height))
            slider->setSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_width)),
                                   std::max(0.0f, optionFloat(options, kOpt_height))));
    }
    if (readResource(options, kOpt_progressBarData, &path, &type))
        slider->loadProgressBarTexture(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_ballNormalData, &path, &type))
        slider->loadSlidBallTextureNormal(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_ballPressedData, &path, &type))
        slider->loadSlidBallTexturePressed(path.c_str(), readerTexType(type));
    if (readResource(options, kOpt_ballDisabledData, &path, &type))
        slider->loadSlidBallTextureDisabled(path.c_str(), readerTexType(type));
    // A slider without a percent starts at 0, the opposite of the loading bar.
    slider->setPercent(readerPercent(*this, options, 0));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropsForTextFieldFromJsonDictionary(Widget* widget,
                                                                        const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    TextField* field = static_cast<TextField*>(widget);
    if (optionIsText(options, kOpt_placeHolder)) field->setPlaceHolder(optionText(options, kOpt_placeHolder));
    if (optionIsNumber(options, kOpt_fontSize)) field->setFontSize(optionInt(options, kOpt_fontSize));
    if (optionIsText(options, kOpt_fontName)) field->setFontName(optionText(options, kOpt_fontName));
    if (optionIsNumber(options, kOpt_touchSizeWidth) && optionIsNumber(options, kOpt_touchSizeHeight))
        field->setTouchSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_touchSizeWidth)),
                                   std::max(0.0f, optionFloat(options, kOpt_touchSizeHeight))));
    // The limit first, so that the text is cut by the layout's own limit.
    bool limited = optionBool(options, kOpt_maxLengthEnable);
    int maxLength = optionInt(options, kOpt_maxLength);
    // The limit counts only when it is enabled and positive. Enabled with 12 sets a limit of 12;
    // enabled with 0, a negative number or no number switches the limit off and leaves the stored
    // length untouched.
    if (limited && maxLength > 0) field->setMaxLength(maxLength);
    field->setMaxLengthEnabled(limited && maxLength > 0);
    field->setText(optionText(options, kOpt_text, ""));
    bool password = optionBool(options, kOpt_passwordEnable);
    field->setPasswordEnabled(password);
    // The masking text is read only for password fields and falls back to "*" when the key is
    // missing.
    if (password) field->setPasswordStyleText(optionText(options, kOpt_passwordStyleText, "*"));
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

// The part shared by panels and scroll views, which is why the cast is to Layout. It leaves out
// the common and colour keys; the two callers put those before and after it, so they are applied
// once.
void WidgetPropertiesReader0250::applyLayoutOptions(Widget* widget, const rapidjson::Value& options) {
    Layout* panel = static_cast<Layout*>(widget);
    panel->setClippingEnabled(optionBool(options, kOpt_clipAble));
    bool scale9 = optionBool(options, kOpt_backGroundScale9Enable);
    panel->setBackGroundImageScale9Enabled(scale9);
    std::string path;
    int type = 0;
    if (readResource(options, kOpt_backGroundImageData, &path, &type))
        panel->setBackGroundImage(path.c_str(), readerTexType(type));
    // Only the insets depend on scale-9 here; no width or height is read for the background image.
    if (scale9) panel->setBackGroundImageCapInsets(readerCapInsets(*this, options));
    // Limited to 0 to 2, so 5 is handled as 2, the two-colour case below. A missing key gives 0.
    int colorType = std::min(2, std::max(0, optionInt(options, kOpt_colorType)));
    panel->setBackGroundColorType(static_cast<LayoutBackGroundColorType>(colorType));
    // Type 2 takes a start and an end colour plus a direction vector, which defaults to (0, -0.5).
    // Types 0 and 1 both store the single colour.
    if (colorType == 2) {
        panel->setBackGroundColor(
            readerColour(*this, options, kOpt_bgStartColorR, kOpt_bgStartColorG, kOpt_bgStartColorB),
            readerColour(*this, options, kOpt_bgEndColorR, kOpt_bgEndColorG, kOpt_bgEndColorB));
        panel->setBackGroundColorVector(
            CCPoint(optionFloat(options, kOpt_vectorX), optionFloat(options, kOpt_vectorY, -0.5f)));
    } else {
        panel->setBackGroundColor(readerColour(*this, options, kOpt_bgColorR, kOpt_bgColorG, kOpt_bgColorB));
    }
    panel->setBackGroundColorOpacity(readerColourByte(*this, options, kOpt_bgColorOpacity, 255));
    // Limited to 0 to 3 before the cast: 9 becomes 3, and a missing key gives 0.
    int layoutType = std::min(3, std::max(0, optionInt(options, kOpt_layoutType)));
    panel->setLayoutType(static_cast<LayoutType>(layoutType));
}

void WidgetPropertiesReader0250::setPropsForLayoutFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

// Runs after the common keys, because the view's current size serves as the default for the inner
// container. Each dimension falls back separately: a view of 300 by 200 with only an inner height
// of 900 gets an inner container of 300 by 900.
void WidgetPropertiesReader0250::applyScrollViewOptions(Widget* widget, const rapidjson::Value& options) {
    ScrollView* view = static_cast<ScrollView*>(widget);
    CCSize size = view->getSize();
    view->setInnerContainerSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_innerWidth, size.width)),
                                       std::max(0.0f, optionFloat(options, kOpt_innerHeight, size.height))));
    // Defaults to 1, not 0, when the key is missing. The loading bar reads the same key with a
    // different meaning, so the two must not share a conversion.
    int direction = std::min(3, std::max(0, optionInt(options, kOpt_direction, 1)));
    view->setDirection(static_cast<SCROLLVIEW_DIR>(direction));
    view->setBounceEnabled(optionBool(options, kOpt_bounceEnable));
}

// The order matters: the common keys come before the scroll step, which reads the widget's size,
// and the colour keys close the sequence as in the other setters.
void WidgetPropertiesReader0250::setPropsForScrollViewFromJsonDictionary(Widget* widget,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(widget, options);
    applyLayoutOptions(widget, options);
    applyScrollViewOptions(widget, options);
    setColorPropsForWidgetFromJsonDictionary(widget, options);
}

}  // namespace engine
