// The game's text field: its events to the listener and to scripts, the
// touch-down keyboard rule, the maximum length and password settings, and
// fields destroyed by their own handlers.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "core/ui/CCSTextFieldEx.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCIMEDispatcher.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/editbox/CCEditBoxIME.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"
#include "tolua++.h"

using namespace engine;
using vorn_test::ScriptHost;

namespace {

// The native object behind a script global.
template <class T>
T* textFieldGlobal(lua_State* L, const char* name) {
    // Reads a script global as a native pointer. The cast is not checked against the object's real
    // type, so T must be the class the script created. A global that is nil gives null.
    lua_getglobal(L, name);
    T* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
    // Leaves the Lua stack as it was. The pointer does not keep the object alive; that stays with
    // the scene and the script.
    lua_pop(L, 1);
    return object;
}

// Records each event as "listener:" and its number, with a "?" added when the sender is not the
// expected field. One comparison of the list thus checks kinds, order and sender.
class TextFieldListener : public CCObject {
public:
    void onEvent(CCObject* sender, CCSTextFiledExEventType kind) {
        lines.push_back("listener:" + std::to_string(kind) + (sender == expected ? "" : "?"));
    }
    // Must be set before the first event, or every line ends in "?".
    CCObject* expected = nullptr;
    std::vector<std::string> lines;
};

// A running scene with a touch group, and Lua through the real host. The
// script global `got` collects "kind:text" of every script event.
class TextFieldExTest : public ::testing::Test {
protected:
    // The host runs the main script before this body starts, so the running scene is already there
    // to take the touch group.
    TextFieldExTest() : host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + "got = {}\n"}}) {
        group = TouchGroup::create();
        CCDirector::sharedDirector()->getRunningScene()->addChild(group);
        // Gives the simulated keyboard a frame. The dispatcher is shared between tests, so the
        // destructor sets it back to an empty one.
        CCIMEDispatcher::sharedDispatcher()->setKeyboardFrame(CCRect(0, 0, 960, 280));
    }
    ~TextFieldExTest() override {
        // The delegate is cleared first, so that closing the keyboard in the next line does not
        // report to a field or script handler while the test is being taken down.
        if (CCEditBox* attached = CCEditBoxIME::sharedIME()->getAttachedEditBox()) attached->setDelegate(nullptr);
        CCEditBoxIME::sharedIME()->detach();
        CCIMEDispatcher::sharedDispatcher()->setKeyboardFrame(CCRect());
    }
    // A field made by the script as global `field`, at (480, 320), size 200 x 40,
    // with the handler `handler` (Lua source of a function, or "" for none).
    CCSTextFieldEx* scriptField(const std::string& handler) {
        std::string code = "field = CCSTextFieldEx:create(CCSize(200, 40))\n";
        if (!handler.empty()) code += "field:registerScriptHandler(" + handler + ")\n";
        // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
        // returns a value. Callers check the returned pointer instead.
        EXPECT_EQ("", host.run(code));
        CCSTextFieldEx* f = textFieldGlobal<CCSTextFieldEx>(host.L(), "field");
        if (f) {
            f->setPosition(CCPoint(480, 320));
            // From here the group holds the field as well as the script does, so a test that wants
            // it freed has to drop both.
            group->addWidget(f);
        }
        return f;
    }
    // Begins and ends one touch with the same id at one point. The default point is the position
    // that scriptField gives the field.
    void tap(float x = 480, float y = 320) {
        CCTouchDispatcher* touches = CCDirector::sharedDirector()->getTouchDispatcher();
        touches->injectTouch(CCTOUCHBEGAN, 1, x, y);
        touches->injectTouch(CCTOUCHENDED, 1, x, y);
    }
    std::string got() { return host.eval("table.concat(got, ',')"); }

    // Declared first, so it is built before the members below and destroyed after them.
    ScriptHost host;
    TouchGroup* group = nullptr;
    CCEditBoxIME* ime = CCEditBoxIME::sharedIME();
};

// Returns true for every event, which also lets a touch down open the keyboard. A "?" marks an
// event that came with another object than the global `field`.
const char* const kRecordingHandler =
    "function(kind, f, text) got[#got + 1] = kind .. ':' .. text .. (f == field and '' or '?') return true end";

}  // namespace

// Takes one field through a whole edit and compares what the listener and the script recorded,
// then checks how a listener is replaced and cleared.
TEST_F(TextFieldExTest, EditingStepsReachTheListenerThenTheScript) {
    CCSTextFieldEx* field = scriptField(kRecordingHandler);
    ASSERT_NE(nullptr, field);
    TextFieldListener listener;
    listener.expected = field;
    field->addEventListener(&listener, textfieldexeventselector(TextFieldListener::onEvent));
    EXPECT_EQ("CCSTextFieldEx", field->getDescription());
    EXPECT_EQ(field->getRenderEditbox(), field->getVirtualRenderer());
    EXPECT_TRUE(field->getSize().equals(CCSize(200, 40)));
    EXPECT_TRUE(field->getRenderEditbox()->getContentSize().equals(CCSize(200, 40)));

    tap(300, 100);  // outside: nothing
    EXPECT_EQ("", got());
    tap();
    EXPECT_TRUE(field->getRenderEditbox()->isEditing());
    ime->insertText("hi");
    ime->pressReturn();
    // In order: touch down (4), keyboard attached (0), text changed (2), return (3), keyboard
    // detached (1). Only the text change carries the text; the others pass an empty string.
    EXPECT_EQ("4:,0:,2:hi,3:,1:", got());
    // The same steps without the 4: the touch down goes to the script alone.
    EXPECT_EQ((std::vector<std::string>{"listener:0", "listener:2", "listener:3", "listener:1"}), listener.lines);
    EXPECT_STREQ("hi", field->getStringValue());
    EXPECT_EQ("hi", host.eval("field:getStringValue()"));

    // A second listener replaces the first; a null target clears it.
    TextFieldListener second;
    second.expected = field;
    field->addEventListener(&second, textfieldexeventselector(TextFieldListener::onEvent));
    field->getRenderEditbox()->openKeyboard();
    // Cleared between opening and closing, so the second listener hears the attach but not the
    // detach. The first has stayed at its four lines.
    field->addEventListener(nullptr, nullptr);
    field->getRenderEditbox()->closeKeyboard();
    EXPECT_EQ(4u, listener.lines.size());
    EXPECT_EQ((std::vector<std::string>{"listener:0"}), second.lines);
}

TEST_F(TextFieldExTest, TheTouchDownAnswerDecidesWhetherTheKeyboardOpens) {
    struct Case {
        const char* handler;
        bool opens;
        const char* seen;
    };
    // True and a number other than 0 open the keyboard; nothing, false, 0 and a handler that fails
    // keep it closed. When it opens, the attach event 0 follows the touch down 4. Each handler
    // records before it answers, so even the failing one leaves its 4.
    const Case cases[] = {
        {"", true, ""},  // no handler: opens, and no script hears the touch down
        {"function(kind) got[#got + 1] = kind return true end", true, "4,0"},
        {"function(kind) got[#got + 1] = kind return 5 end", true, "4,0"},
        {"function(kind) got[#got + 1] = kind end", false, "4"},  // nothing returned: stays closed
        {"function(kind) got[#got + 1] = kind return false end", false, "4"},
        {"function(kind) got[#got + 1] = kind return 0 end", false, "4"},
        {"function(kind) got[#got + 1] = kind error('boom') end", false, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        ASSERT_EQ("", host.run("got = {}"));
        // Every case puts a new field into the same global and at the same place.
        CCSTextFieldEx* field = scriptField(c.handler);
        ASSERT_NE(nullptr, field);
        tap();
        EXPECT_EQ(c.opens, field->getRenderEditbox()->isEditing());
        EXPECT_EQ(c.opens, CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
        EXPECT_EQ(c.seen, got());
        // The old field has to be closed and off the scene before the next case, since it would
        // otherwise lie under the next tap. The step lets the frame end and release it.
        field->getRenderEditbox()->closeKeyboard();
        field->removeFromParent();
        host.step();
    }
}

// The limit and its on/off state are one value: the largest int stands for no limit, and "enabled"
// means that the limit is something else.
TEST_F(TextFieldExTest, MaximumLengthSettings) {
    CCSTextFieldEx* field = scriptField("");
    ASSERT_NE(nullptr, field);
    EXPECT_FALSE(field->isMaxLengthEnabled());  // a new field has no limit
    EXPECT_EQ(2147483647, field->getMaxLength());
    struct Case {
        int set;
        int limit;
        bool enabled;
    };
    // 0 and below mean no limit.
    const Case cases[] = {{7, 7, true}, {0, 2147483647, false}, {-5, 2147483647, false}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        field->setMaxLength(c.set);
        EXPECT_EQ(c.limit, field->getMaxLength());
        // The edit box is what cuts the input, so the limit has to reach it too and not only the
        // field.
        EXPECT_EQ(c.limit, field->getRenderEditbox()->getMaxLength());
        EXPECT_EQ(c.enabled, field->isMaxLengthEnabled());
    }
    field->setMaxLength(3);
    // Enabling has no length to set, so it must keep the 3 given before. Disabling, further down,
    // drops the limit altogether.
    field->setMaxLengthEnabled(true);  // changes nothing
    EXPECT_EQ(3, field->getMaxLength());
    field->getRenderEditbox()->openKeyboard();
    // The limit counts characters and not bytes: the three that fit take nine bytes in UTF-8, and
    // only the question mark is cut.
    ime->insertText("\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97?");  // four characters, three fit
    EXPECT_STREQ("\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97", field->getStringValue());
    field->setMaxLengthEnabled(false);
    EXPECT_FALSE(field->isMaxLengthEnabled());
    EXPECT_EQ(2147483647, field->getMaxLength());
    EXPECT_EQ("false 2147483647", host.eval("tostring(field:isMaxLengthEnabled()) .. ' ' .. field:getMaxLength()"));
}

TEST_F(TextFieldExTest, PasswordInputIsSwitchedAndReportedAndTheStyleTextLeavesTheText) {
    CCSTextFieldEx* field = scriptField("");
    ASSERT_NE(nullptr, field);
    CCEditBox* box = field->getRenderEditbox();
    EXPECT_FALSE(field->isPasswordEnabled());
    // The style text is stored apart from the field's content, so setting it must not make the
    // field look filled in.
    field->setPasswordStyleText("*");
    EXPECT_STREQ("", field->getStringValue());  // not pre-filled
    EXPECT_STREQ("*", field->getPasswordStyleText());
    field->setPasswordEnabled(true);
    EXPECT_TRUE(field->isPasswordEnabled());
    EXPECT_EQ(kEditBoxInputFlagPassword, box->getInputFlag());
    box->openKeyboard();
    ime->insertText("s3cret");
    EXPECT_STREQ("s3cret", field->getStringValue());
    // Only the displayed text is masked, one star for each of the six characters. The string value
    // stays readable, and the display shows it again once password input is off.
    EXPECT_EQ("******", box->getDisplayedText());
    EXPECT_EQ("true", host.eval("tostring(field:isPasswordEnabled())"));
    field->setPasswordEnabled(false);
    EXPECT_FALSE(field->isPasswordEnabled());
    EXPECT_EQ(kEditBoxDefaultInputFlag, box->getInputFlag());
    EXPECT_EQ("s3cret", box->getDisplayedText());
    // Switching off a field that is not in password input keeps its flag.
    box->setInputFlag(kEditBoxInputFlagSensitive);
    field->setPasswordEnabled(false);
    EXPECT_EQ(kEditBoxInputFlagSensitive, box->getInputFlag());
}

TEST_F(TextFieldExTest, AHandlerMayDestroyTheFieldInReturnOrInDidEnd) {
    // 3 is the return event and 1 the detach event, the last two of an edit.
    for (int kind : {3, 1}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ("", host.run("got = {}"));
        // The handler takes the field off its parent, clears the global and collects garbage, so
        // that neither the scene nor the script holds the field while its own event is still being
        // handled.
        const std::string handler = "function(kind, f, text) got[#got + 1] = kind if kind == " +
                                    std::to_string(kind) +
                                    " then f:removeFromParentAndCleanup(true) field = nil collectgarbage() end return true end";
        CCSTextFieldEx* field = scriptField(handler);
        ASSERT_NE(nullptr, field);
        tap();
        host.step();  // nothing of the tap holds the field any more
        ime->insertText("gg");
        host.step();
        ime->pressReturn();
        // The detach event still arrives when the field was removed in the return event, so the
        // field has to live until the frame ends.
        EXPECT_EQ("4,0,2,3,1", got());
        host.step();  // the end of the frame frees the field and its box
        // The field pointer may be dangling by now, so only the group and the shared input objects
        // are asked.
        EXPECT_EQ(0u, group->getRootWidget()->getWidgetChildrenCount());
        EXPECT_EQ(nullptr, ime->getAttachedEditBox());
        EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    }
}

// The reverse of the test before: here the edit box outlives its field, and must be left with no
// way back to it.
TEST_F(TextFieldExTest, AFieldDestroyedWhileEditingHearsNothingFromItsBox) {
    CCSTextFieldEx* field = scriptField(kRecordingHandler);
    ASSERT_NE(nullptr, field);
    tap();
    CCEditBox* box = field->getRenderEditbox();
    box->retain();  // someone else still holds the box
    // Empties `got` after the removal, so that events from the first tap do not count in the last
    // check.
    ASSERT_EQ("", host.run("field:removeFromParentAndCleanup(true) field = nil collectgarbage() got = {}"));
    host.step();  // the field is freed; the box is not
    EXPECT_FALSE(box->isEditing());
    // The field must take itself out as delegate when it is destroyed, or the box would call into
    // freed memory at the next event.
    EXPECT_EQ(nullptr, box->getDelegate());
    // Detaching returns false when no box is attached.
    EXPECT_FALSE(ime->detach());  // the keyboard was closed with the field
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    // The box can still be edited on its own, and its events now reach nobody.
    box->openKeyboard();
    ime->insertText("x");
    ime->pressReturn();
    EXPECT_EQ("", got());
    box->release();
}

TEST_F(TextFieldExTest, SettingsForwardToTheEditBoxAndCloneWithIt) {
    CCSTextFieldEx* field = scriptField("");
    ASSERT_NE(nullptr, field);
    // The first six calls set values that are checked on the clone further down. The touch size,
    // didNotSelectSelf and update calls only have to run without an error.
    ASSERT_EQ("", host.run("field:setText('abc') field:setPlaceHolder('name') field:setFontSize(31)\n"
                           "field:setFontName('Serif') field:setMaxLength(9) field:setPasswordEnabled(true)\n"
                           "field:setTouchSize(CCSize(1, 1)) field:didNotSelectSelf() field:update(0.5)\n"
                           "box = field:getRenderEditbox()"));
    CCEditBox* box = field->getRenderEditbox();
    EXPECT_EQ(box, textFieldGlobal<CCEditBox>(host.L(), "box"));
    // Null is taken as an empty placeholder. The name is then set again because the clone is
    // compared with it.
    field->setPlaceHolder(nullptr);
    EXPECT_STREQ("", box->getPlaceHolder());
    field->setPlaceHolder("name");
    field->setReturnType(kKeyboardReturnTypeDone);
    field->setOpacity(100);
    field->setColor(ccc3(10, 20, 30));
    // The box follows the field's anchor, so with (0, 0) it lies at the field's origin.
    field->setAnchorPoint(CCPoint(0, 0));
    EXPECT_EQ(100, box->getOpacity());
    EXPECT_EQ(20, box->getColor().g);
    EXPECT_TRUE(box->getAnchorPoint().equals(CCPoint(0, 0)));
    EXPECT_TRUE(box->getPosition().equals(CCPoint(0, 0)));
    field->setSize(CCSize(300, 50));
    EXPECT_TRUE(box->getContentSize().equals(CCSize(300, 50)));

    // The clone is not added to any parent and nobody retains it, so no frame may be stepped
    // before the checks are done.
    Widget* copy = field->clone();
    CCSTextFieldEx* clone = dynamic_cast<CCSTextFieldEx*>(copy);
    ASSERT_NE(nullptr, clone);
    CCEditBox* cloneBox = clone->getRenderEditbox();
    // The copy needs an edit box of its own; a shared one would mix the text and the events of
    // both fields.
    ASSERT_NE(box, cloneBox);
    EXPECT_STREQ("abc", clone->getStringValue());
    EXPECT_STREQ("name", cloneBox->getPlaceHolder());
    EXPECT_STREQ("Serif", cloneBox->getFontName());
    EXPECT_EQ(31, cloneBox->getFontSize());
    EXPECT_EQ(9, clone->getMaxLength());
    EXPECT_TRUE(clone->isPasswordEnabled());
    EXPECT_EQ(kKeyboardReturnTypeDone, cloneBox->getReturnType());
    // The box of the copy must report to the copy and not to the field it was made from.
    EXPECT_EQ(clone, cloneBox->getDelegate());
    // The size set after creation is copied, not the 200 x 40 the field was made with.
    EXPECT_TRUE(cloneBox->getContentSize().equals(CCSize(300, 50)));
}

TEST_F(TextFieldExTest, ScriptsSeeTheClassAndItsConstants) {
    // Created without a size, the field falls back to the 200 x 100 checked below. The event
    // constants are read in the order of their values, 0 to 4.
    ASSERT_EQ("", host.run("f = CCSTextFieldEx:create()\n"
                           "kinds = table.concat({CCSTEXTFIELDEX_EVENT_ATTACH_WITH_IME, CCSTEXTFIELDEX_EVENT_DETACH_WITH_IME,\n"
                           "  CCSTEXTFIELDEX_EVENT_TEXT_CHANGE, CCSTEXTFIELDEX_EVENT_RETURN, CCSTEXTFIELDEX_EVENT_TOUCH_DOWN}, ' ')\n"
                           "size = f:getRenderEditbox():getContentSize()"));
    EXPECT_EQ("CCSTextFieldEx", host.eval("tolua.type(f)"));
    EXPECT_EQ("0 1 2 3 4", host.eval("kinds"));
    EXPECT_EQ("200x100", host.eval("size.width .. 'x' .. size.height"));
    // The widget's functions work on it.
    ASSERT_EQ("", host.run("f:setName('chat') name = f:getName()"));
    EXPECT_EQ("chat", host.eval("name"));
    // A handler must be a function; a number is refused with an error that names the call.
    std::string err = host.run("f:registerScriptHandler(3)");
    EXPECT_NE(std::string::npos, err.find("error in function 'registerScriptHandler'")) << err;
    // Called with nil in place of the object, the binding must raise a Lua error instead of using
    // a null pointer.
    err = host.run("CCSTextFieldEx.setText(nil, 'x')");
    EXPECT_NE(std::string::npos, err.find("setText")) << err;
}
