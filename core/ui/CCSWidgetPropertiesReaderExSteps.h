#pragma once
// The steps the game's two property readers (0250Ex and 0300Ex) share: the
// game's widget kinds ("TextField" → CCSTextFieldEx created with a size,
// "LoadingBar" → CCSLoadingBar), the text-field options, the atlas queue of
// the asynchronous loader, the design-size message and the hand-over of the
// timelines to ActionManagerEx. Main thread only.
#include <string>

#include <rapidjson/fwd.h>

namespace engine {
class Widget;
class WidgetPropertiesReader;
}  // namespace engine

namespace CCSReaderExSteps {

// The creation size of a text field: "width" and "height", 10 and 5 when
// missing or not positive.
void textFieldCreationSize(const rapidjson::Value& options, float* width, float* height);
// A CCSTextFieldEx of that size (autoreleased), or null.
engine::Widget* createTextField(const rapidjson::Value& options);
// The text-field options; the reader's widget reader first and its colour
// reader last.
void applyTextFieldOptions(engine::WidgetPropertiesReader* reader, engine::Widget* widget,
                           const rapidjson::Value& options);
// A CCSLoadingBar (autoreleased).
engine::Widget* createLoadingBar();

// With the loader's async switch on the atlas is queued (no target), else
// loaded into the sprite-frame cache at once. False when it was not queued.
bool queueAtlas(const std::string& plistPath);
// Closes the atlas batch when the switch is on.
void endAtlases();
// "Read design size error!" on standard output.
void printDesignSizeError();
// ActionManagerEx::initWithDictionary(fileName, animation, root).
void handOverAnimations(const char* fileName, const rapidjson::Value& animation, engine::Widget* root);

}  // namespace CCSReaderExSteps
