// Text fields (maximum length in UTF-8 characters, password display, the
// IME attach and detach events, typing and deleting) and the clone of
// every kind keeping its properties.
#include <gtest/gtest.h>

#include "engine/director/CCIMEDispatcher.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/Slider.h"
#include "engine/gui/TextField.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Exercises text input and widget copying through real widgets held in a shared fixture. Touches
// or direct calls attach a field to the shared input dispatcher, edits then go through the field,
// and its events come back to a journal whose list of words is compared in order. The stored value
// and the rendered string are checked separately, because password mode and the placeholder make
// them differ. The dispatcher outlives a single test, so an open keyboard has to be closed before
// the fixture is torn down. The clone test sets distinctive properties on a widget, copies it and
// reads them back from the copy.
class FieldJournal : public CCObject {
public:
    void onField(CCObject*, TextFieldEventType type) {
        static const char* const kinds[] = {"attach", "detach", "insert", "delete"};
        // The event value is the index into the table, so the order of the words must follow the
        // order of the enum.
        lines.push_back(kinds[type]);
    }
    std::vector<std::string> lines;
};

class TextFieldTest : public KindsFixture {
protected:
    void SetUp() override {
        KindsFixture::SetUp();
        field = TextField::create();
        field->setPosition(CCPoint(300, 300));
        field->setFontSize(20);
        field->setPlaceHolder("name");
        group->addWidget(field);
        // The field is given the address of a fixture member, so the journal is still there when
        // closing the keyboard in TearDown sends a last detach.
        field->addEventListenerTextField(&events, textfieldeventselector(FieldJournal::onField));
    }
    void TearDown() override {
        // Closing comes before the base teardown because it makes an attached field send its
        // detach event, which needs the field and the journal alive. The dispatcher is shared, so
        // a keyboard left open would also carry over into the next test.
        if (CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen()) CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
        KindsFixture::TearDown();
    }
    // Returns what the label draws, which is the placeholder or the password marks when those
    // apply, while getStringValue gives the stored text.
    std::string shown() const { return field->getLabelRenderer()->getString(); }
    TextField* field = nullptr;
    FieldJournal events;
};

TEST_F(TextFieldTest, MaxLengthCountsUtf8Characters) {
    struct Case {
        int max;
        const char* text;
        const char* kept;
    };
    // Lengths are characters, not bytes: the second text is four characters of three bytes, and a
    // maximum of 3 keeps nine bytes. In the third, the four-byte character counts as one, so 2
    // keeps five bytes. Its literal is split before the b because b is a hex digit and would
    // otherwise join the escape. A maximum of 0 keeps nothing; it does not mean unlimited.
    const Case cases[] = {
        {3, "abcdef", "abc"},
        {3, "\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97\xE5\x91\xA2", "\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97"},
        {2, "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"},
        {4, "ab", "ab"},
        {0, "ab", ""},
    };
    field->setMaxLengthEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The limit is set before the text, since it is setText that is expected to cut.
        field->setMaxLength(c.max);
        field->setText(c.text);
        EXPECT_EQ(c.kept, field->getStringValue());
    }
    // The maximum is still 0 from the last case, so the full text survives only because the switch
    // is off.
    field->setMaxLengthEnabled(false);
    field->setText("abcdef");
    EXPECT_EQ("abcdef", field->getStringValue());
}

TEST_F(TextFieldTest, TypingStopsAtTheMaxLengthAndDeletesWholeCharacters) {
    field->setMaxLengthEnabled(true);
    field->setMaxLength(3);
    EXPECT_FALSE(field->insertText("a"));  // not attached
    // The tap lands on the position given in SetUp, and attaches the field just as a player's
    // touch would.
    tap(300, 300);
    ASSERT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(field->insertText("a\xC3\xA9"));
    // Two characters are already stored, so one place is left of three. The call still returns
    // true because part of the text went in.
    EXPECT_TRUE(field->insertText("\xE4\xBD\xA0\xE5\xA5\xBD"));  // only the first fits
    EXPECT_EQ("a\xC3\xA9\xE4\xBD\xA0", field->getStringValue());
    EXPECT_FALSE(field->insertText("z"));
    EXPECT_FALSE(field->insertText("\xC3"));  // a broken sequence
    // One delete removes all three bytes of the last character; the next one removes the two bytes
    // of the accented letter.
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ("a\xC3\xA9", field->getStringValue());
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ("a", field->getStringValue());
    // Refused inserts leave no event, and an accepted insert logs one event per call, however many
    // characters it brought.
    EXPECT_EQ((std::vector<std::string>{"attach", "insert", "insert", "delete", "delete"}), events.lines);
}

TEST_F(TextFieldTest, PasswordShowsOneStylePerCharacterAndPlaceholderWhenEmpty) {
    EXPECT_EQ("name", shown());
    field->setPasswordEnabled(true);
    field->setText("p\xC3\xA4ss");
    EXPECT_EQ("p\xC3\xA4ss", field->getStringValue());
    // The text is five bytes but four characters, so four marks are drawn.
    EXPECT_EQ("****", shown());
    // The new mark shows at once, without setting the text again. It is three bytes long and is
    // repeated whole for each of the four characters.
    field->setPasswordStyleText("\xE2\x97\x8F");
    EXPECT_EQ("\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F", shown());
    field->setPasswordEnabled(false);
    EXPECT_EQ("p\xC3\xA4ss", shown());
    field->setText("");
    EXPECT_EQ("name", shown());
}

TEST_F(TextFieldTest, AreaFollowsTheWidgetOnlyWhileItDoesNotIgnoreItsSize) {
    field->setText("abc");
    // This is the size fitted to the text, kept to prove that it returns after a fixed size has
    // been used.
    CCSize own = field->getSize();
    // Adaptation must be off before setSize, so that the given 300 x 40 is used and reaches the
    // label as its text area.
    field->ignoreContentAdaptWithSize(false);
    field->setSize(CCSize(300, 40));
    EXPECT_EQ(CCSize(300, 40), field->getLabelRenderer()->getDimensions());
    field->ignoreContentAdaptWithSize(true);
    // Zero dimensions mean the label has no fixed area and takes its size from the text again.
    EXPECT_EQ(CCSize(0, 0), field->getLabelRenderer()->getDimensions());
    EXPECT_EQ(own, field->getSize());
}

TEST_F(TextFieldTest, AttachAndDetachOpenAndCloseTheKeyboard) {
    CCIMEDispatcher* ime = CCIMEDispatcher::sharedDispatcher();
    tap(300, 300);
    EXPECT_TRUE(ime->isKeyboardOpen());
    field->detachWithIME();
    EXPECT_FALSE(ime->isKeyboardOpen());
    EXPECT_FALSE(field->isAttachedWithIME());
    field->attachWithIME();
    // Closing from the dispatcher's side must reach the field too: it drops its attached state and
    // logs a detach, as it does when it detaches itself.
    ime->closeKeyboard();  // the player hides the keyboard
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_EQ((std::vector<std::string>{"attach", "detach", "attach", "detach"}), events.lines);
}

TEST_F(TextFieldTest, AttachingAnotherFieldDetachesTheFirst) {
    TextField* other = TextField::create();
    FieldJournal otherEvents;
    other->addEventListenerTextField(&otherEvents, textfieldeventselector(FieldJournal::onField));
    group->addWidget(other);
    field->attachWithIME();
    // The second attach takes the input over without an explicit detach. The first field gets its
    // detach event and the keyboard stays open for the new one.
    other->attachWithIME();
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_TRUE(other->isAttachedWithIME());
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    EXPECT_FALSE(field->insertText("x"));
    EXPECT_TRUE(other->insertText("y"));
    // The journal of this field is a local that is gone before TearDown runs. Detaching here keeps
    // the keyboard closing there from sending an event to it.
    other->detachWithIME();
    EXPECT_EQ((std::vector<std::string>{"attach", "detach"}), events.lines);
    EXPECT_EQ((std::vector<std::string>{"attach", "insert", "detach"}), otherEvents.lines);
}

TEST_F(TextFieldTest, FieldDestroyedWhileAttachedClosesTheKeyboard) {
    field->attachWithIME();
    // The tree lets go of the field while it is still attached, so the check below asks the
    // dispatcher and does not touch the field again.
    group->getRootWidget()->removeChild(field, true);
    step(1);
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

// ---- clones

class CloneTest : public KindsFixture {};

TEST_F(CloneTest, EachKindKeepsItsProperties) {
    // The two images differ in width, so a size read later tells which texture it came from.
    std::string img = solidPng("img.png", 40, 20, render_test::kRed);
    std::string img2 = solidPng("img2.png", 20, 20, render_test::kGreen);

    Button* button = Button::create(img, img2, "");
    button->setName("b");
    button->setScale9Enabled(true);
    // The insets leave a border of 3 on each side of the 40 x 20 image: 40 - 6 = 34 and 20 - 6 =
    // 14.
    button->setCapInsets(CCRect(3, 3, 34, 14));
    button->setSize(CCSize(100, 50));
    button->setTitleText("Go");
    button->setTitleFontSize(22);
    button->setPressedActionEnabled(true);
    button->setCoolTime(1.5f);
    // The cast checks that the copy has the same kind as its source, and the assertion stops the
    // test before a null copy is used.
    Button* bc = dynamic_cast<Button*>(button->clone());
    ASSERT_NE(nullptr, bc);
    EXPECT_EQ(std::string("b"), bc->getName());
    EXPECT_TRUE(bc->isScale9Enabled());
    EXPECT_EQ(CCSize(100, 50), bc->getSize());
    EXPECT_EQ(CCRect(3, 3, 34, 14), bc->getCapInsetsNormalRenderer());
    EXPECT_EQ(img, bc->getNormalFile());
    EXPECT_EQ(img2, bc->getPressedFile());
    EXPECT_EQ("Go", bc->getTitleText());
    EXPECT_EQ(22.0f, bc->getTitleFontSize());
    EXPECT_TRUE(bc->isPressedActionEnabled());
    EXPECT_EQ(1.5f, bc->getCoolTime());
    // The size must have reached the nine-part sprite that draws the button, not just the widget's
    // own field.
    auto* nine = dynamic_cast<CCScale9Sprite*>(bc->getNormalRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(CCSize(100, 50), nine->getPreferredSize());

    CheckBox* box = CheckBox::create();
    box->loadTextures(img, img2, img2, "", "");
    box->setSelectedState(true);
    CheckBox* boxc = dynamic_cast<CheckBox*>(box->clone());
    ASSERT_NE(nullptr, boxc);
    EXPECT_TRUE(boxc->getSelectedState());
    // The size is that of the background image, 40 x 20, and not of the 20 x 20 images beside it.
    EXPECT_EQ(CCSize(40, 20), boxc->getSize());
    EXPECT_TRUE(boxc->getFrontCrossRenderer()->isVisible());

    ImageView* image = ImageView::create(img);
    image->setTextureRect(CCRect(0, 0, 10, 10));
    ImageView* ic = dynamic_cast<ImageView*>(image->clone());
    ASSERT_NE(nullptr, ic);
    EXPECT_EQ(img, ic->getTextureFile());
    // The copy takes its size from the cropped 10 x 10 area, so the crop was copied along with the
    // file name.
    EXPECT_EQ(CCSize(10, 10), ic->getSize());

    Label* label = Label::create();
    label->setFontSize(30);
    label->setText("abc");
    label->enableStroke(ccc3(1, 2, 3), 2);
    Label* lc = dynamic_cast<Label*>(label->clone());
    ASSERT_NE(nullptr, lc);
    EXPECT_STREQ("abc", lc->getStringValue());
    EXPECT_EQ(30.0f, lc->getFontSize());
    EXPECT_TRUE(lc->isStrokeEnabled());
    EXPECT_EQ(label->getSize(), lc->getSize());

    LabelAtlas* atlas = LabelAtlas::create();
    atlas->setProperty("12", img, 10, 20, "0");
    LabelAtlas* ac = dynamic_cast<LabelAtlas*>(atlas->clone());
    ASSERT_NE(nullptr, ac);
    EXPECT_STREQ("12", ac->getStringValue());
    EXPECT_EQ(10, ac->getItemWidth());
    // Two characters of width 10 give 20, and the height is that of one character cell.
    EXPECT_EQ(CCSize(20, 20), ac->getSize());

    LabelBMFont* bm = LabelBMFont::create();
    bm->setText("x");
    LabelBMFont* bmc = dynamic_cast<LabelBMFont*>(bm->clone());
    ASSERT_NE(nullptr, bmc);
    EXPECT_STREQ("x", bmc->getStringValue());

    LoadingBar* bar = LoadingBar::create();
    bar->loadTexture(img);
    bar->setDirection(LoadingBarTypeRight);
    bar->setPercent(30);
    LoadingBar* barc = dynamic_cast<LoadingBar*>(bar->clone());
    ASSERT_NE(nullptr, barc);
    EXPECT_EQ(LoadingBarTypeRight, barc->getDirection());
    EXPECT_EQ(30, barc->getPercent());
    EXPECT_EQ(img, barc->getTextureFile());
    // The total length is the full width of the image and does not shrink with the 30 percent
    // shown.
    EXPECT_FLOAT_EQ(40.0f, barc->getTotalLength());

    Slider* slider = Slider::create();
    slider->loadBarTexture(img);
    slider->setPercent(70);
    Slider* sc = dynamic_cast<Slider*>(slider->clone());
    ASSERT_NE(nullptr, sc);
    EXPECT_EQ(70, sc->getPercent());
    EXPECT_EQ(CCSize(40, 20), sc->getSize());

    TextField* field = TextField::create();
    field->setPlaceHolder("who");
    field->setMaxLengthEnabled(true);
    field->setMaxLength(4);
    field->setPasswordEnabled(true);
    // The limit is already on, so the source itself stores the first four characters, and the copy
    // shows four marks for them.
    field->setText("secret");
    TextField* fc = dynamic_cast<TextField*>(field->clone());
    ASSERT_NE(nullptr, fc);
    EXPECT_EQ("secr", fc->getStringValue());
    EXPECT_EQ("who", fc->getPlaceHolder());
    EXPECT_EQ(4, fc->getMaxLength());
    EXPECT_TRUE(fc->isPasswordEnabled());
    EXPECT_EQ("****", fc->getDisplayedText());
    EXPECT_EQ("TextField", fc->getDescription());
}

}  // namespace
