// The edit box: the editing steps and their order (delegate, keyboard
// notifications), typed text under the maximum length in UTF-8 characters,
// password display, and boxes released from inside their own callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/CCIMEDispatcher.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/editbox/CCEditBox.h"
#include "engine/editbox/CCEditBoxDelegate.h"
#include "engine/editbox/CCEditBoxIME.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// One journal for the delegate calls and the keyboard notifications.
struct EditJournal {
    // Delegates and keyboard listeners append to the same list, which is what makes their relative
    // order testable.
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
};

// Writes each delegate call to the journal and then runs an optional action, which lets a test
// close or remove the box from inside a given callback.
class JournalDelegate : public CCEditBoxDelegate {
public:
    // The name is put in front of every line, so two delegates can share a journal: with "a:" the
    // end of editing reads "a:didEnd".
    JournalDelegate(EditJournal* j, const char* name = "") : m_journal(j), m_name(name) {}
    // The answer given to a tap; false makes the box refuse to open.
    bool allowTouch = true;
    std::function<void(const std::string& event, CCEditBox* box)> action;

    void editBoxEditingDidBegin(CCEditBox* b) override { note("didBegin", b); }
    void editBoxEditingDidEnd(CCEditBox* b) override { note("didEnd", b); }
    void editBoxTextChanged(CCEditBox* b, const std::string& text) override { note("changed:" + text, b); }
    void editBoxReturn(CCEditBox* b) override { note("return", b); }
    bool onEditboxTouchDown(CCEditBox* b) override {
        note("touchDown", b);
        return allowTouch;
    }

private:
    void note(const std::string& event, CCEditBox* b) {
        // Recorded before the action runs, so whatever the action sets off appears after its
        // cause. The action gets the event without the name prefix.
        m_journal->add(m_name + event);
        if (action) action(event, b);
    }
    EditJournal* m_journal;
    std::string m_name;
};

// No test registers this object, yet its lines are expected: constructing it is enough to hear the
// notifications. That is why the tests declare a keyboard variable they never mention again.
class KeyboardJournal : public CCIMEDelegate {
public:
    explicit KeyboardJournal(EditJournal* j) : m_journal(j) {}
    void keyboardWillShow(const CCIMEKeyboardNotificationInfo& i) override { note("willShow", i); }
    void keyboardDidShow(const CCIMEKeyboardNotificationInfo& i) override { note("didShow", i); }
    void keyboardWillHide(const CCIMEKeyboardNotificationInfo&) override { m_journal->add("willHide"); }
    void keyboardDidHide(const CCIMEKeyboardNotificationInfo&) override { m_journal->add("didHide"); }

private:
    // Adds the final keyboard size in whole points, so the frame set by the fixture appears as
    // "willShow:960x300". The hide notifications are logged without a size.
    void note(const char* what, const CCIMEKeyboardNotificationInfo& i) {
        m_journal->add(std::string(what) + ":" + std::to_string(static_cast<int>(i.end.size.width)) + "x" +
                       std::to_string(static_cast<int>(i.end.size.height)));
    }
    EditJournal* m_journal;
};

class EditBoxTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The dispatcher is shared by the whole process, so its frame is set for each test and
        // reset in TearDown.
        CCIMEDispatcher::sharedDispatcher()->setKeyboardFrame(CCRect(0, 0, 960, 300));
    }
    void TearDown() override {
        // The tests' delegates are gone by now.
        if (CCEditBox* attached = ime->getAttachedEditBox()) attached->setDelegate(nullptr);
        // Detaching ends any editing a test left open. It has to follow the clearing of the
        // delegate above, or didEnd would be sent to a destroyed object.
        ime->detach();
        CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
        CCIMEDispatcher::sharedDispatcher()->setKeyboardFrame(CCRect());
        SceneFixture::TearDown();
    }
    // The returned pointer is borrowed: the scene keeps the box alive, and removing it from there
    // lets it die at the end of the frame. The box does not own its delegate, which may be null.
    CCEditBox* makeBox(CCEditBoxDelegate* delegate) {
        CCEditBox* box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
        box->setDelegate(delegate);
        scene->addChild(box);
        return box;
    }
    CCEditBoxIME* ime = CCEditBoxIME::sharedIME();
    EditJournal journal;
};

typedef std::vector<std::string> Lines;

}  // namespace

TEST_F(EditBoxTest, ATapTypingAndReturnRunInOrder) {
    JournalDelegate delegate(&journal);
    KeyboardJournal keyboard(&journal);
    CCEditBox* box = makeBox(&delegate);

    // A tap asks the delegate first, then starts editing, and only then raises the keyboard.
    EXPECT_TRUE(box->touchDownAction());
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(box, ime->getAttachedEditBox());
    EXPECT_EQ((Lines{"touchDown", "didBegin", "willShow:960x300", "didShow:960x300"}), journal.lines);

    journal.lines.clear();
    EXPECT_TRUE(box->touchDownAction());  // editing already: nothing asked again
    // The two bytes C3 A9 form one character, and the whole insertion gives a single change
    // notice.
    EXPECT_TRUE(ime->insertText("h\xC3\xA9"));
    EXPECT_TRUE(ime->insertText("llo"));
    EXPECT_TRUE(ime->deleteBackward());
    EXPECT_TRUE(ime->deleteBackward());
    EXPECT_TRUE(ime->deleteBackward());
    EXPECT_TRUE(ime->deleteBackward());  // the two-byte é goes as one character
    EXPECT_STREQ("h", box->getText());
    EXPECT_TRUE(ime->pressReturn());
    // Two insertions and four deletions give six change notices, from five characters down to one.
    // The return key then reports itself, ends editing and lowers the keyboard, in that order.
    EXPECT_EQ((Lines{"changed:h\xC3\xA9", "changed:h\xC3\xA9llo", "changed:h\xC3\xA9ll", "changed:h\xC3\xA9l",
                     "changed:h\xC3\xA9",
                     "changed:h", "return", "didEnd", "willHide", "didHide"}),
              journal.lines);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(nullptr, ime->getAttachedEditBox());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());

    // Nothing is attached now: the stand-in's calls report so.
    journal.lines.clear();
    EXPECT_FALSE(ime->insertText("x"));
    EXPECT_FALSE(ime->deleteBackward());
    EXPECT_FALSE(ime->pressReturn());
    EXPECT_FALSE(ime->detach());
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(EditBoxTest, WaysTheKeyboardOpensAndCloses) {
    // Each row acts on a new box and delegate, and lists the complete journal expected from that
    // action.
    struct Case {
        const char* what;
        std::function<void(CCEditBox* box, JournalDelegate& d)> run;
        Lines expected;
    };
    const Case cases[] = {
        {"a refused tap opens nothing",
         [](CCEditBox* box, JournalDelegate& d) {
             d.allowTouch = false;
             EXPECT_FALSE(box->touchDownAction());
         },
         {"touchDown"}},
        {"attached by the stand-in: no question; detached: no return",
         [this](CCEditBox* box, JournalDelegate&) {
             // Attaching directly skips the touchDown question, and detaching ends editing without
             // a "return" line.
             EXPECT_TRUE(ime->attach(box));
             EXPECT_TRUE(ime->detach());
         },
         {"didBegin", "willShow:960x300", "didShow:960x300", "didEnd", "willHide", "didHide"}},
        {"a line feed is the return key",
         [this](CCEditBox* box, JournalDelegate&) {
             box->openKeyboard();
             // The text before the line feed is typed, the line feed acts as the return key, and
             // the rest is dropped.
             ime->insertText("ok\nignored");
         },
         {"didBegin", "willShow:960x300", "didShow:960x300", "changed:ok", "return", "didEnd", "willHide",
          "didHide"}},
        {"the keyboard closed from outside ends editing",
         [](CCEditBox* box, JournalDelegate&) {
             box->openKeyboard();
             // Here the keyboard starts hiding first and editing ends as a result, so willHide
             // comes before didEnd. Detaching gives the opposite order.
             CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
             EXPECT_FALSE(box->isEditing());
         },
         {"didBegin", "willShow:960x300", "didShow:960x300", "willHide", "didEnd", "didHide"}},
        {"closing in did begin shows no keyboard",
         [](CCEditBox* box, JournalDelegate& d) {
             d.action = [](const std::string& e, CCEditBox* b) {
                 // Editing ends while the keyboard is still to be raised, so neither the show nor
                 // the hide notifications are sent.
                 if (e == "didBegin") b->closeKeyboard();
             };
             box->openKeyboard();
         },
         {"didBegin", "didEnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.lines.clear();
        JournalDelegate delegate(&journal);
        KeyboardJournal keyboard(&journal);
        CCEditBox* box = makeBox(&delegate);
        c.run(box, delegate);
        EXPECT_EQ(c.expected, journal.lines);
        EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
        // The delegate is destroyed at the end of this iteration, while a removed box may live
        // until the frame ends, so the link has to be cut first.
        box->setDelegate(nullptr);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, OpeningASecondBoxTakesTheKeyboardOver) {
    JournalDelegate a(&journal, "a:"), b(&journal, "b:");
    KeyboardJournal keyboard(&journal);
    CCEditBox* boxA = makeBox(&a);
    CCEditBox* boxB = makeBox(&b);
    boxA->openKeyboard();
    journal.lines.clear();
    boxB->openKeyboard();
    // The first box ends its editing before the second begins. There is no hide and show in
    // between, so the user sees no flicker of the keyboard.
    EXPECT_EQ((Lines{"a:didEnd", "b:didBegin"}), journal.lines);  // the keyboard stays up
    EXPECT_FALSE(boxA->isEditing());
    EXPECT_EQ(boxB, ime->getAttachedEditBox());
    ime->insertText("x");
    EXPECT_STREQ("", boxA->getText());
    EXPECT_STREQ("x", boxB->getText());
}

TEST_F(EditBoxTest, TypedTextIsCutToTheMaximumInCharacters) {
    // The strings in typed are inserted one after the other, and changes counts the notices they
    // cause. Text that does not fit at all causes none.
    struct Case {
        int maxLength;
        std::vector<std::string> typed;
        std::string text;
        int changes;
    };
    const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three characters, nine bytes
    // In the first row three characters are in place, so a maximum of 5 leaves room for "ab" out
    // of "abc". In the last row a character split over two insertions is not joined: C3 and A9 are
    // each dropped as invalid. The literals there are broken up because a hex escape would
    // otherwise swallow the following letter as another digit.
    const Case cases[] = {
        {5, {nihongo, "abc"}, nihongo + "ab", 2},
        {3, {nihongo, "a"}, nihongo, 1},                       // full: nothing typed, no change
        {2, {nihongo}, "\xE6\x97\xA5\xE6\x9C\xAC", 1},         // cut between characters, never inside one
        {1, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}, "\xF0\x9F\x98\x80", 1},
        {0, {nihongo, nihongo}, nihongo + nihongo, 2},         // 0 and below: no limit
        {-4, {"abcdef"}, "abcdef", 1},
        {kEditBoxNoMaxLength, {"abcdef"}, "abcdef", 1},
        {4, {"a\xFF" "b\xC3", "\xA9" "c"}, "abc", 2},          // invalid bytes dropped, not counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLength);
        journal.lines.clear();
        JournalDelegate delegate(&journal);
        CCEditBox* box = makeBox(&delegate);
        box->setMaxLength(c.maxLength);
        box->openKeyboard();
        for (const std::string& t : c.typed) ime->insertText(t);
        EXPECT_EQ(c.text, box->getText());
        int changes = 0;
        // The prefix "changed:" is eight characters long, and each match adds one to the count.
        for (const std::string& l : journal.lines) changes += l.compare(0, 8, "changed:") == 0;
        EXPECT_EQ(c.changes, changes);
        // Editing is closed while the delegate still exists, because this sends it didEnd.
        box->closeKeyboard();
        box->setDelegate(nullptr);
    }
    // Text set by code is kept whole.
    CCEditBox* box = makeBox(nullptr);
    box->setMaxLength(2);
    // The limit applies to typing only: four characters stay although the maximum is 2.
    box->setText("abcd");
    EXPECT_STREQ("abcd", box->getText());
    EXPECT_EQ(4, CCEditBox::utf8Length(box->getText()));
}

TEST_F(EditBoxTest, PasswordInputMasksTheShownText) {
    CCEditBox* box = makeBox(nullptr);
    box->setPlaceHolder("password");
    EXPECT_EQ(kEditBoxDefaultInputFlag, box->getInputFlag());
    EXPECT_FALSE(box->isPasswordInput());
    box->setInputFlag(kEditBoxInputFlagPassword);
    EXPECT_TRUE(box->isPasswordInput());
    EXPECT_EQ("password", box->getDisplayedText());  // empty: the placeholder
    box->openKeyboard();
    // Four characters in five bytes, so a mask counted in bytes would show five marks.
    ime->insertText("p\xC3\xA4ss");
    EXPECT_EQ("****", box->getDisplayedText());  // one mark per character
    EXPECT_STREQ("****", box->getLabel()->getString());
    EXPECT_STREQ("p\xC3\xA4ss", box->getText());
    // Changing the flag updates the label at once, without new typing, and the real text was never
    // altered by the mask.
    box->setInputFlag(kEditBoxInputFlagSensitive);
    EXPECT_EQ("p\xC3\xA4ss", box->getDisplayedText());
    EXPECT_STREQ("p\xC3\xA4ss", box->getLabel()->getString());
}

TEST_F(EditBoxTest, SettingsCopyToAnotherBox) {
    CCEditBox* a = makeBox(nullptr);
    a->setText("t");
    a->setPlaceHolder("p");
    a->setFont("Serif", 31);
    a->setFontColor(ccc3(1, 2, 3));
    a->setPlaceholderFontColor(ccc3(4, 5, 6));
    a->setMaxLength(12);
    a->setInputMode(kEditBoxInputModeNumeric);
    a->setInputFlag(kEditBoxInputFlagPassword);
    a->setReturnType(kKeyboardReturnTypeSend);
    // The target differs in size and gets no sprite, so what was copied can be told from what the
    // box had itself.
    CCEditBox* b = CCEditBox::create(CCSize(10, 10), nullptr);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, b->getBackgroundSprite());  // made empty when none is given
    b->copySettingsFrom(a);
    EXPECT_STREQ("t", b->getText());
    EXPECT_STREQ("p", b->getPlaceHolder());
    EXPECT_STREQ("Serif", b->getFontName());
    EXPECT_EQ(31, b->getFontSize());
    // The blue parts are 3 for the text and 6 for the placeholder, so mixing up the two colours
    // would fail.
    EXPECT_EQ(3, b->getFontColor().b);
    EXPECT_EQ(6, b->getPlaceholderFontColor().b);
    EXPECT_EQ(12, b->getMaxLength());
    EXPECT_EQ(kEditBoxInputModeNumeric, b->getInputMode());
    EXPECT_EQ(kEditBoxInputFlagPassword, b->getInputFlag());
    EXPECT_EQ(kKeyboardReturnTypeSend, b->getReturnType());
    // Size is not among the copied settings: the box and its background stay at 10 by 10 instead
    // of taking 200 by 40.
    EXPECT_TRUE(b->getContentSize().equals(CCSize(10, 10)));
    EXPECT_TRUE(b->getBackgroundSprite()->getPreferredSize().equals(CCSize(10, 10)));
    // Opacity set on the box is passed on to its background sprite.
    b->setOpacity(100);
    EXPECT_EQ(100, b->getBackgroundSprite()->getOpacity());
}

TEST_F(EditBoxTest, ABoxReleasedInItsOwnCallbacksFinishesSafely) {
    // The four moments cover the whole course of editing, from the question before it starts to
    // the notice after it ends.
    for (const char* when : {"return", "didEnd", "didBegin", "touchDown"}) {
        SCOPED_TRACE(when);
        journal.lines.clear();
        JournalDelegate delegate(&journal);
        KeyboardJournal keyboard(&journal);
        CCEditBox* box = makeBox(&delegate);
        std::string trigger = when;
        delegate.action = [trigger](const std::string& e, CCEditBox* b) {
            if (e == trigger) b->removeFromParent();  // the scene held the only reference
        };
        box->touchDownAction();
        // The result is ignored because an earlier removal may have left nothing to receive the
        // key.
        ime->pressReturn();
        // The frame must end inside the loop, while the delegate and the keyboard listener of this
        // round still exist.
        step();  // the end of the frame frees it
        EXPECT_EQ(0u, scene->getChildrenCount());
        // Whatever happened, nothing is attached to a dead box.
        EXPECT_EQ(nullptr, ime->getAttachedEditBox());
        EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    }
}

TEST_F(EditBoxTest, ABoxDestroyedWhileEditingLeavesTheKeyboard) {
    JournalDelegate delegate(&journal);
    KeyboardJournal keyboard(&journal);
    CCEditBox* box = makeBox(&delegate);
    box->openKeyboard();
    journal.lines.clear();
    // The box is removed without closing the keyboard first, so its destruction at the end of the
    // frame has to detach it.
    box->removeFromParent();
    step();
    // Its delegate hears nothing more; the keyboard goes down.
    EXPECT_EQ((Lines{"willHide", "didHide"}), journal.lines);
    EXPECT_EQ(nullptr, ime->getAttachedEditBox());
    EXPECT_FALSE(ime->insertText("x"));
}

TEST_F(EditBoxTest, ATapInsideAnEnabledBoxOpensIt) {
    // No keyboard listener is made here, so the journal holds delegate lines only.
    JournalDelegate delegate(&journal);
    CCEditBox* box = makeBox(&delegate);
    box->setPosition(CCPoint(480, 320));  // anchor in the middle: 380..580 x 300..340
    EXPECT_FALSE(box->isTouchEnabled());
    box->setTouchEnabled(true);
    CCTouchDispatcher* touches = director->getTouchDispatcher();
    touches->injectTouch(CCTOUCHBEGAN, 1, 100, 100);  // outside
    touches->injectTouch(CCTOUCHENDED, 1, 100, 100);
    // Both the press and the release have to lie in the box: x 400 is within 380 to 580, but 700
    // is not.
    touches->injectTouch(CCTOUCHBEGAN, 2, 400, 310);  // inside, released outside
    touches->injectTouch(CCTOUCHENDED, 2, 700, 310);
    EXPECT_TRUE(journal.lines.empty());
    touches->injectTouch(CCTOUCHBEGAN, 3, 400, 310);
    // A small move between press and release still counts as a tap, as long as it ends inside.
    touches->injectTouch(CCTOUCHENDED, 3, 410, 320);
    EXPECT_EQ((Lines{"touchDown", "didBegin"}), journal.lines);
    // The box is left editing on purpose or not, it makes no difference: TearDown drops its
    // delegate and detaches it.
    EXPECT_TRUE(box->isEditing());
}
