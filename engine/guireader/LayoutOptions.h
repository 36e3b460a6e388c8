#pragma once
// The option keys the property readers know (FORMAT.md), one number each,
// and the table of one options object: a single pass over its members puts
// each known key's value (the first member of that name, as FindMember
// finds it) under its number, so that every later read is an index.
// Unknown keys are passed over. Pure; any thread.
#include <cstddef>

#include <rapidjson/fwd.h>

namespace engine {

#define VORN_LAYOUT_OPTION_KEYS(X)                                                                                  \
    X(name) X(tag) X(actiontag) X(x) X(y) X(width) X(height) X(ignoreSize) X(sizeType) X(sizePercentX)              \
    X(sizePercentY) X(positionType) X(positionPercentX) X(positionPercentY) X(anchorPointX) X(anchorPointY)         \
    X(scaleX) X(scaleY) X(rotation) X(visible) X(touchAble) X(ZOrder) X(opacity) X(colorR) X(colorG) X(colorB)      \
    X(normalData) X(pressedData) X(disabledData) X(scale9Enable) X(capInsetsX) X(capInsetsY) X(capInsetsWidth)      \
    X(capInsetsHeight) X(text) X(fontName) X(fontSize) X(textColorR) X(textColorG) X(textColorB)                    \
    X(backGroundBoxData) X(backGroundBoxSelectedData) X(frontCrossData) X(backGroundBoxDisabledData)                \
    X(frontCrossDisabledData) X(selectedState) X(areaWidth) X(areaHeight) X(hAlignment) X(vAlignment)              \
    X(stringValue) X(charMapFileData) X(itemWidth) X(itemHeight) X(startCharMap) X(fileNameData) X(textureData)     \
    X(direction) X(percent) X(placeHolder) X(touchSizeWidth) X(touchSizeHeight) X(maxLengthEnable) X(maxLength)     \
    X(passwordEnable) X(passwordStyleText) X(clipAble) X(backGroundImageData) X(backGroundScale9Enable)            \
    X(colorType) X(bgColorR) X(bgColorG) X(bgColorB) X(bgStartColorR) X(bgStartColorG) X(bgStartColorB)            \
    X(bgEndColorR) X(bgEndColorG) X(bgEndColorB) X(bgColorOpacity) X(vectorX) X(vectorY) X(layoutType)             \
    X(barFileNameData) X(progressBarData) X(ballNormalData) X(ballPressedData) X(ballDisabledData) X(innerWidth)    \
    X(innerHeight) X(bounceEnable) X(gravity) X(itemMargin)

enum LayoutOption : unsigned char {
#define VORN_LAYOUT_OPTION_ENUM(k) kOpt_##k,
    VORN_LAYOUT_OPTION_KEYS(VORN_LAYOUT_OPTION_ENUM)
#undef VORN_LAYOUT_OPTION_ENUM
        kLayoutOptionCount
};

// The number of a key, or -1 for a key the readers do not know.
int layoutOptionOf(const char* name, size_t length);
// The key of a number.
const char* layoutOptionName(LayoutOption option);

struct LayoutOptionTable {
    const rapidjson::Value* value[kLayoutOptionCount];
    LayoutOptionTable();
    // Fills the table from an object (no object: every key missing).
    void fill(const rapidjson::Value& object);

private:
    // The keys the last fill set (only those are cleared by the next).
    unsigned char m_set[kLayoutOptionCount];
    unsigned m_setCount = 0;
};

// The widget kinds of the class names (FORMAT.md), once per widget.
enum class LayoutWidgetKind : unsigned char {
    kUnknown,
    kButton,
    kCheckBox,
    kLabel,
    kLabelAtlas,
    kLabelBMFont,
    kLoadingBar,
    kTextField,
    kImageView,
    kPanel,
    kSlider,
    kScrollView,
    kListView,
    kPageView,
};

LayoutWidgetKind layoutWidgetKindOf(const char* classname);

}  // namespace engine
