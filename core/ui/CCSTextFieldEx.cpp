/*
 * Wraps an engine edit box in a widget and passes its editing steps on to a native listener and a
 * Lua handler. The box is made in initRenderer and has this field as its delegate; editing steps
 * come back through the editBox callbacks into sendEvent, while touch-down asks the script alone.
 * Text, font, length and password settings are kept in the box itself, so their setters do nothing
 * without one. Size and anchor changes end in placeEditBox, which keeps the box over the field.
 */
#include "core/ui/CCSTextFieldEx.h"

#include "core/script/ScriptBridge.h"
#include "engine/script/LuaStack.h"
#include "engine/scene/CCScale9Sprite.h"

using engine::CCEditBox;
using engine::CCObject;
using engine::CCPoint;
using engine::CCSize;

namespace {
const float kTextFieldExDefaultWidth = 200.0f;
const float kTextFieldExDefaultHeight = 100.0f;
}  // namespace

CCSTextFieldEx::CCSTextFieldEx() {}

CCSTextFieldEx::~CCSTextFieldEx() {
    if (m_editBox) {
        // No keyboard step may reach this field once it is gone: off the
        // box first, then the box's keyboard closed (it calls nobody now).
        m_editBox->setDelegate(nullptr);
        m_editBox->closeKeyboard();
        m_editBox->release();
        m_editBox = nullptr;
    }
    removeScriptHandler(m_scriptHandler);
    m_scriptHandler = 0;
}

CCSTextFieldEx* CCSTextFieldEx::create() { return create(CCSize(kTextFieldExDefaultWidth, kTextFieldExDefaultHeight)); }

CCSTextFieldEx* CCSTextFieldEx::create(const CCSize& size) {
    CCSTextFieldEx* field = new CCSTextFieldEx();
    if (!field->init(size)) {
        field->release();
        return nullptr;
    }
    field->autorelease();
    return field;
}

bool CCSTextFieldEx::init(const CCSize& size) {
    // The size must be set first: initRenderer reads getCustomSize() to make the box, and the box
    // is expected to exist once Widget::init() returns.
    setSize(size);
    if (!Widget::init()) return false;
    // initRenderer returns nothing, so a box that could not be made is noticed only here. create
    // then releases the field and returns null.
    if (!m_editBox) return false;
    addClickEventListener(this, clickeventselector(CCSTextFieldEx::onFieldClicked));
    setTouchEnabled(true);
    ignoreContentAdaptWithSize(false);
    scheduleUpdate();
    return true;
}

void CCSTextFieldEx::initRenderer() {
    // A second box would overwrite m_editBox, leaving the first one retained and still pointing at
    // this field as its delegate.
    if (m_editBox) return;
    const CCSize size = getCustomSize();
    CCEditBox* box = CCEditBox::create(size, engine::CCScale9Sprite::create());
    if (!box) return;
    // This reference is the field's own and is given back in the destructor.
    box->retain();
    m_editBox = box;
    m_editBox->setDelegate(this);
    m_editBox->setContentSize(size);
    addRendererNode(m_editBox, 0);
    placeEditBox();
}

void CCSTextFieldEx::placeEditBox() {
    if (!m_editBox) return;
    const CCSize& size = getContentSize();
    const CCPoint& anchor = getAnchorPoint();
    m_editBox->setAnchorPoint(anchor);
    // With the same anchor on both, placing the box at the field's anchor point makes the two
    // rectangles coincide. A 200 x 100 field anchored at (0.5, 0.5) puts the box at (100, 50), so
    // it spans 0 to 200 and 0 to 100.
    m_editBox->setPosition(CCPoint(size.width * anchor.x, size.height * anchor.y));
}

void CCSTextFieldEx::onSizeChanged() {
    Widget::onSizeChanged();
    if (m_editBox) m_editBox->setContentSize(getContentSize());
    placeEditBox();
}

void CCSTextFieldEx::onFieldClicked(CCObject*) {
    if (m_editBox) m_editBox->touchDownAction();
}

// ---- events

int CCSTextFieldEx::sendScriptEvent(CCSTextFiledExEventType kind, const std::string& text) {
    if (m_scriptHandler <= 0) return 1;
    LuaStackGuard guard;  // restores the stack height: the clean step
    if (!guard) return 1;
    engine::LuaStack* stack = guard.stack();
    stack->pushInt(kind);
    stack->pushObject(this, "CCSTextFieldEx");
    stack->pushString(text.data(), static_cast<int>(text.size()));
    // 3 is the number of arguments pushed above, in the order the handler receives them: kind,
    // field, text.
    return stack->executeFunctionByHandler(m_scriptHandler, 3);
}

void CCSTextFieldEx::sendEvent(CCSTextFiledExEventType kind, const std::string& text) {
    // A listener or handler may remove or destroy this field (a chat panel
    // that closes on return): both objects live to the end of the frame.
    retain();
    CCEditBox* box = m_editBox;
    if (box) box->retain();
    if (m_listener && m_listenerSelector) (m_listener->*m_listenerSelector)(this, kind);
    // m_scriptHandler is read only after the listener has returned, so a handler that the listener
    // puts in place already receives this event.
    sendScriptEvent(kind, text);
    // Not a plain release: the edit box is the caller, and its own code may still be running when
    // this returns.
    if (box) box->autorelease();
    autorelease();
}

void CCSTextFieldEx::editBoxEditingDidBegin(CCEditBox*) { sendEvent(CCSTEXTFIELDEX_EVENT_ATTACH_WITH_IME, ""); }

void CCSTextFieldEx::editBoxEditingDidEnd(CCEditBox*) { sendEvent(CCSTEXTFIELDEX_EVENT_DETACH_WITH_IME, ""); }

void CCSTextFieldEx::editBoxTextChanged(CCEditBox*, const std::string& text) {
    sendEvent(CCSTEXTFIELDEX_EVENT_TEXT_CHANGE, text);
}

void CCSTextFieldEx::editBoxReturn(CCEditBox*) { sendEvent(CCSTEXTFIELDEX_EVENT_RETURN, ""); }

// Keeps both objects alive as sendEvent does, but leaves the listener out because the answer has
// to come from the script. Only a result of 0 refuses the keyboard.
bool CCSTextFieldEx::onEditboxTouchDown(CCEditBox*) {
    retain();
    CCEditBox* box = m_editBox;
    if (box) box->retain();
    const bool open = sendScriptEvent(CCSTEXTFIELDEX_EVENT_TOUCH_DOWN, "") != 0;
    if (box) box->autorelease();
    autorelease();
    return open;
}

// ---- settings

void CCSTextFieldEx::setText(const char* text) {
    if (m_editBox) m_editBox->setText(text);
}

void CCSTextFieldEx::setPlaceHolder(const char* text) {
    if (m_editBox) m_editBox->setPlaceHolder(text ? text : "");
}

void CCSTextFieldEx::setFontSize(int size) {
    if (m_editBox) m_editBox->setFontSize(size);
}

void CCSTextFieldEx::setFontName(const char* name) {
    if (m_editBox) m_editBox->setFontName(name);
}

const char* CCSTextFieldEx::getStringValue() const { return m_editBox ? m_editBox->getText() : ""; }

void CCSTextFieldEx::setMaxLengthEnabled(bool enabled) {
    // Passing true changes nothing, as no earlier limit is stored that could be brought back; a
    // limit is set with setMaxLength.
    if (!enabled) setMaxLength(kNoMaxLength);
}

bool CCSTextFieldEx::isMaxLengthEnabled() const { return getMaxLength() != kNoMaxLength; }

void CCSTextFieldEx::setMaxLength(int length) {
    // A limit of 0 or below would let nothing be typed on one platform and
    // everything on another: it means no limit.
    if (m_editBox) m_editBox->setMaxLength(length <= 0 ? kNoMaxLength : length);
}

int CCSTextFieldEx::getMaxLength() const { return m_editBox ? m_editBox->getMaxLength() : kNoMaxLength; }

void CCSTextFieldEx::setPasswordEnabled(bool enabled) {
    if (!m_editBox) return;
    // Switching off resets the flag only if the box is in password mode, so
    // setPasswordEnabled(false) leaves a different input flag alone.
    if (enabled)
        m_editBox->setInputFlag(engine::kEditBoxInputFlagPassword);
    else if (m_editBox->isPasswordInput())
        m_editBox->setInputFlag(engine::kEditBoxDefaultInputFlag);
}

bool CCSTextFieldEx::isPasswordEnabled() const { return m_editBox && m_editBox->isPasswordInput(); }

void CCSTextFieldEx::setPasswordStyleText(const char* text) {
    // Kept only: the box masks password input itself, and the field's text
    // stays what the player types.
    m_passwordStyleText = text ? text : "";
}

void CCSTextFieldEx::registerScriptHandler(int handler) { replaceScriptHandler(m_scriptHandler, handler); }

void CCSTextFieldEx::addEventListener(CCObject* target, SEL_TextFieldExEvent selector) {
    // The target is not retained, so it must clear itself with a null target before it is
    // destroyed if the field may outlive it.
    m_listener = target;
    m_listenerSelector = target ? selector : nullptr;
}

void CCSTextFieldEx::setReturnType(engine::KeyboardReturnType type) {
    if (m_editBox) m_editBox->setReturnType(type);
}

engine::CCNode* CCSTextFieldEx::getVirtualRenderer() { return m_editBox; }

std::string CCSTextFieldEx::getDescription() const { return "CCSTextFieldEx"; }

void CCSTextFieldEx::setOpacity(int opacity) {
    // Clamped before the cast, which would otherwise wrap: 300 would become 44 and -5 would become
    // 251, instead of 255 and 0.
    setOpacity(static_cast<uint8_t>(opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity)));
}

void CCSTextFieldEx::setOpacity(uint8_t opacity) {
    Widget::setOpacity(opacity);
    if (m_editBox) m_editBox->setOpacity(opacity);
}

void CCSTextFieldEx::setColor(const engine::ccColor3B& color) {
    Widget::setColor(color);
    if (m_editBox) m_editBox->setColor(color);
}

void CCSTextFieldEx::setAnchorPoint(const CCPoint& anchor) {
    // The widget comes first, because placeEditBox reads the new anchor back through
    // getAnchorPoint().
    Widget::setAnchorPoint(anchor);
    placeEditBox();
}

engine::Widget* CCSTextFieldEx::createCloneInstance() { return CCSTextFieldEx::create(); }

void CCSTextFieldEx::copySpecialProperties(engine::Widget* model) {
    CCSTextFieldEx* other = dynamic_cast<CCSTextFieldEx*>(model);
    if (!other || !m_editBox) return;
    m_editBox->copySettingsFrom(other->m_editBox);
    // The style text lives in the field, so copying the box's settings does not bring it along.
    // The listener and script handler are not copied here.
    m_passwordStyleText = other->m_passwordStyleText;
}
