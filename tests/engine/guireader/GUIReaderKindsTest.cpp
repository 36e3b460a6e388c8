// A layout built from every widget kind, each with its options checked, and
// images resolved against the layout's folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/CCArray.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ListView.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/PageView.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Slider.h"
#include "engine/gui/TextField.h"
#include "engine/gui/UIHelper.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/timeline/ActionManager.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Reads a layout that holds many widget kinds and checks that the options of each reach the built
// widget. kindsWidget writes the JSON of one widget, everyKindLayout hangs these under a root
// panel, and kindsFind fetches a widget by name in the type it should have. The image is written
// next to the layout first, so that relative paths have a file to resolve to. A second, smaller
// layout checks that animations end up in the ActionManager. Reader, helper and manager are shared
// by the whole process, so TearDown purges them before the base fixture's own teardown.
class GUIReaderKindsTest : public vorn_test::TextureFixture {
protected:
    void TearDown() override {
        GUIReader::purgeGUIReader();
        DictionaryHelper::purgeDictionaryHelper();
        // The animation test leaves the action "slide" registered here, and without the purge it
        // would still be there for later tests.
        ActionManager::purge();
        TextureFixture::TearDown();
    }
};

// Options and children are pasted in as raw JSON. Callers escape their own quotes and put the
// commas between entries, and leaving out the children gives an empty array.
std::string kindsWidget(const char* kind, const std::string& options, const std::string& children = "") {
    return std::string("{\"classname\":\"") + kind + "\",\"options\":{" + options + "},\"children\":[" + children +
           "]}";
}

// The path is relative to the layout's own folder: for ui/all.json the tests expect img/b.png to
// become ui/img/b.png under the temporary folder.
const char* const kLocal = "{\"path\":\"img/b.png\",\"resourceType\":0}";

// Some values are out of range on purpose, such as colorR 300, colorG -5 and percent 140, to show
// what the widgets end up with. Neighbouring values such as itemWidth 8 and itemHeight 12 differ,
// so that a mix-up between them would show.
std::string everyKindLayout() {
    std::string res = kLocal;
    // Commas go between neighbours only. A doubled or trailing one would make the whole file
    // invalid JSON, and the read would give null instead of a tree with one widget missing. Names
    // must stay unique, because the tests find widgets by name alone.
    std::string kids =
        kindsWidget("Button", "\"name\":\"button\",\"tag\":3,\"actiontag\":30,\"x\":10,\"y\":20,\"normalData\":" + res +
                                  ",\"text\":\"OK\",\"fontSize\":18,\"textColorR\":1,\"textColorG\":2,"
                                  "\"textColorB\":3,\"scale9Enable\":true,\"capInsetsX\":2,\"capInsetsY\":3,"
                                  "\"capInsetsWidth\":4,\"capInsetsHeight\":5,\"width\":80,\"height\":30,"
                                  "\"touchAble\":true") +
        "," + kindsWidget("TextButton", "\"name\":\"textButton\",\"text\":\"T\"") + "," +
        kindsWidget("CheckBox", "\"name\":\"check\",\"selectedState\":true,\"backGroundBoxData\":" + res) + "," +
        kindsWidget("Label", "\"name\":\"label\",\"text\":\"hello\",\"fontSize\":14,\"colorR\":300,\"colorG\":-5,"
                             "\"colorB\":9,\"opacity\":128") +
        "," + kindsWidget("TextArea", "\"name\":\"area\",\"text\":\"area\",\"areaWidth\":100,\"areaHeight\":40") +
        "," +
        kindsWidget("LabelAtlas", "\"name\":\"atlas\",\"stringValue\":\"123\",\"itemWidth\":8,\"itemHeight\":12,"
                                  "\"startCharMap\":\"0\",\"charMapFileData\":" + res) +
        "," + kindsWidget("LabelBMFont", "\"name\":\"bmfont\",\"text\":\"bm\"") + "," +
        kindsWidget("LoadingBar", "\"name\":\"bar\",\"percent\":140,\"direction\":1,\"textureData\":" + res) + "," +
        kindsWidget("TextField", "\"name\":\"field\",\"placeHolder\":\"say\",\"text\":\"abc\",\"maxLengthEnable\":"
                                 "true,\"maxLength\":5,\"passwordEnable\":true,\"passwordStyleText\":\"#\"") +
        "," +
        kindsWidget("ImageView", "\"name\":\"image\",\"visible\":false,\"scaleX\":2,\"rotation\":45,"
                                 "\"anchorPointX\":0,\"fileNameData\":" + res) +
        "," + kindsWidget("Slider", "\"name\":\"slider\",\"percent\":30") + "," +
        kindsWidget("ScrollView", "\"name\":\"scroll\",\"width\":100,\"height\":100,\"innerWidth\":100,"
                                  "\"innerHeight\":400,\"direction\":1,\"bounceEnable\":true",
                    kindsWidget("Panel", "\"name\":\"inScroll\"")) +
        "," + kindsWidget("DragPanel", "\"name\":\"drag\"") + "," +
        kindsWidget("ListView", "\"name\":\"list\",\"width\":100,\"height\":100,\"gravity\":0,\"itemMargin\":4",
                    kindsWidget("Panel", "\"name\":\"item0\",\"width\":50,\"height\":20") + "," +
                        kindsWidget("ImageView", "\"name\":\"item1\"")) +
        "," +
        kindsWidget("PageView", "\"name\":\"pages\",\"width\":100,\"height\":100",
                    kindsWidget("Panel", "\"name\":\"page0\"") + "," + kindsWidget("Panel", "\"name\":\"page1\"")) +
        "," +
        kindsWidget("Panel", "\"name\":\"panel\",\"clipAble\":true,\"colorType\":2,\"bgStartColorR\":10,"
                             "\"bgEndColorB\":20,\"bgColorOpacity\":90,\"layoutType\":1,\"vectorX\":1,\"vectorY\":0");
    // The children sit under a root panel whose size equals the design size, 480 by 320.
    return "{\"version\":\"1.0.0.0\",\"designWidth\":480,\"designHeight\":320,\"widgetTree\":" +
           kindsWidget("Panel", "\"name\":\"root\",\"width\":480,\"height\":320,\"colorType\":1,\"bgColorR\":20",
                       kids) +
           "}";
}

// A missing name and a widget of the wrong type both give null here, since dynamic_cast passes
// null through. EXPECT only records the failure and carries on, so callers assert the result
// before they use it.
template <typename T>
T* kindsFind(Widget* root, const char* name) {
    T* w = dynamic_cast<T*>(UIHelper::seekWidgetByName(root, name));
    EXPECT_NE(nullptr, w) << name;
    return w;
}

}  // namespace

TEST_F(GUIReaderKindsTest, EveryKindWithItsOptions) {
    // The image has to be on disk before the layout is read, because several widgets name it in
    // their options.
    dir.write("ui/img/b.png", vorn_test::rgbaPng(16, 16));
    std::string file = dir.write("ui/all.json", everyKindLayout());
    Widget* root = GUIReader::shareReader()->widgetFromJsonFile(file.c_str());
    ASSERT_NE(nullptr, root);
    // The expected path is built from the temporary folder plus the layout's subfolder, so a path
    // left relative, or resolved against another folder, would fail the comparisons below.
    const std::string image = dir.path() + "/ui/img/b.png";

    // The root's classname is "Panel", and the reader builds a Layout for it.
    Layout* panel = dynamic_cast<Layout*>(root);
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(LAYOUT_COLOR_SOLID, panel->getBackGroundColorType());
    EXPECT_EQ(20, panel->getBackGroundColor().r);

    Button* button = kindsFind<Button>(root, "button");
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(3, button->getTag());
    EXPECT_EQ(30, button->getActionTag());
    EXPECT_FLOAT_EQ(10.0f, button->getPosition().x);
    EXPECT_FLOAT_EQ(20.0f, button->getPosition().y);
    EXPECT_TRUE(button->isTouchEnabled());
    EXPECT_EQ(image, button->getNormalFile());
    EXPECT_EQ("OK", button->getTitleText());
    EXPECT_FLOAT_EQ(18.0f, button->getTitleFontSize());
    // The three channels were written as 1, 2 and 3, so a green of 2 cannot have come from red or
    // blue.
    EXPECT_EQ(2, button->getTitleColor().g);
    EXPECT_TRUE(button->isScale9Enabled());
    EXPECT_FLOAT_EQ(4.0f, button->getCapInsetsNormalRenderer().size.width);
    // The width from the options, 80, is what the scale9 button reports, although the image was
    // made as 16 by 16.
    EXPECT_FLOAT_EQ(80.0f, button->getSize().width);
    // "TextButton" has no class of its own and comes out as a Button, here without any image.
    ASSERT_NE(nullptr, kindsFind<Button>(root, "textButton"));

    CheckBox* check = kindsFind<CheckBox>(root, "check");
    ASSERT_NE(nullptr, check);
    EXPECT_TRUE(check->getSelectedState());

    Label* label = kindsFind<Label>(root, "label");
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("hello", label->getStringValue());
    EXPECT_FLOAT_EQ(14.0f, label->getFontSize());
    // Conversion to an unsigned byte would wrap 300 to 44 and -5 to 251; the label holds 255 and 0
    // instead.
    EXPECT_EQ(255, label->getColor().r);  // clamped
    EXPECT_EQ(0, label->getColor().g);
    EXPECT_EQ(9, label->getColor().b);
    EXPECT_EQ(128, label->getOpacity());
    // "TextArea" gives a Label as well; its areaWidth becomes the width of the text area.
    Label* area = kindsFind<Label>(root, "area");
    ASSERT_NE(nullptr, area);
    EXPECT_FLOAT_EQ(100.0f, area->getTextAreaSize().width);

    LabelAtlas* atlas = kindsFind<LabelAtlas>(root, "atlas");
    ASSERT_NE(nullptr, atlas);
    EXPECT_STREQ("123", atlas->getStringValue());
    EXPECT_EQ(image, atlas->getCharMapFile());
    EXPECT_EQ(12, atlas->getItemHeight());
    LabelBMFont* bm = kindsFind<LabelBMFont>(root, "bmfont");
    ASSERT_NE(nullptr, bm);
    EXPECT_STREQ("bm", bm->getStringValue());

    LoadingBar* bar = kindsFind<LoadingBar>(root, "bar");
    ASSERT_NE(nullptr, bar);
    // 140 percent is cut to 100.
    EXPECT_EQ(100, bar->getPercent());
    EXPECT_EQ(1, bar->getDirection());
    EXPECT_EQ(image, bar->getTextureFile());

    TextField* field = kindsFind<TextField>(root, "field");
    ASSERT_NE(nullptr, field);
    // Password mode is on with "#" as its sign, yet the stored text reads back as typed. Its three
    // characters also fit under the maximum of 5.
    EXPECT_EQ("abc", field->getStringValue());
    EXPECT_EQ("say", field->getPlaceHolder());
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(5, field->getMaxLength());
    EXPECT_TRUE(field->isPasswordEnabled());
    EXPECT_EQ("#", field->getPasswordStyleText());

    ImageView* img = kindsFind<ImageView>(root, "image");
    ASSERT_NE(nullptr, img);
    EXPECT_FALSE(img->isVisible());
    EXPECT_FLOAT_EQ(2.0f, img->getScaleX());
    EXPECT_FLOAT_EQ(45.0f, img->getRotation());
    EXPECT_FLOAT_EQ(0.0f, img->getAnchorPoint().x);
    EXPECT_EQ(image, img->getTextureFile());

    Slider* slider = kindsFind<Slider>(root, "slider");
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(30, slider->getPercent());

    ScrollView* scroll = kindsFind<ScrollView>(root, "scroll");
    ASSERT_NE(nullptr, scroll);
    // The inner area is 400 high inside a view of 100, so the two sizes must be kept apart.
    EXPECT_FLOAT_EQ(400.0f, scroll->getInnerContainerSize().height);
    EXPECT_EQ(SCROLLVIEW_DIR_VERTICAL, scroll->getDirection());
    EXPECT_TRUE(scroll->isBounceEnabled());
    // The search starts at the scroll view and not at the root, which shows that the panel was put
    // inside it.
    EXPECT_NE(nullptr, UIHelper::seekWidgetByName(scroll, "inScroll"));
    // "DragPanel" also comes out as a ScrollView.
    ASSERT_NE(nullptr, kindsFind<ScrollView>(root, "drag"));

    ListView* list = kindsFind<ListView>(root, "list");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(LISTVIEW_GRAVITY_LEFT, list->getGravity());
    // A list takes both of its children as items, the panel as well as the image.
    EXPECT_EQ(2u, list->getItems()->count());

    PageView* pages = kindsFind<PageView>(root, "pages");
    ASSERT_NE(nullptr, pages);
    // Both children are panels and both become pages.
    EXPECT_EQ(2u, pages->getPages()->count());

    Layout* clip = kindsFind<Layout>(root, "panel");
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->isClippingEnabled());
    // colorType 2 selects the gradient with separate start and end colours, while the root's
    // colorType 1 above gave one solid colour.
    EXPECT_EQ(LAYOUT_COLOR_GRADIENT, clip->getBackGroundColorType());
    EXPECT_EQ(10, clip->getBackGroundStartColor().r);
    EXPECT_EQ(20, clip->getBackGroundEndColor().b);
    // The background colour has an opacity of its own, read from bgColorOpacity and not from the
    // "opacity" option used by the label.
    EXPECT_EQ(90, clip->getBackGroundColorOpacity());
    EXPECT_EQ(LAYOUT_LINEAR_VERTICAL, clip->getLayoutType());
    EXPECT_FLOAT_EQ(1.0f, clip->getBackGroundColorVector().x);
}

TEST_F(GUIReaderKindsTest, AnimationsGoToTheTimelineManager) {
    // The "animation" object stands beside "widgetTree" at the top level of the file, not inside a
    // widget.
    std::string file = dir.write(
        "anim.json", "{\"version\":\"1.0.0.0\",\"designWidth\":480,\"designHeight\":320,\"widgetTree\":" +
                         kindsWidget("Panel", "\"name\":\"root\",\"width\":10,\"height\":10") +
                         ",\"animation\":{\"actionlist\":[{\"name\":\"slide\",\"actionnodelist\":[]}]}}");
    ASSERT_NE(nullptr, GUIReader::shareReader()->widgetFromJsonFile(file.c_str()));
    // The action is looked up by the same path that was given to the reader, plus its own name. It
    // is registered even though its node list is empty.
    EXPECT_NE(nullptr, ActionManager::shareManager()->getActionByName(file.c_str(), "slide"));
}
