#pragma once
// What the list's item cells and the page view's pages share: a panel that
// holds the widget tree of a layout (the content widget), finds widgets of
// that tree by name, and turns their events into calls of script handlers
// registered by widget name; plus one handler for touches and one for
// clicks on the cell itself.
//
// Handlers are owned: a registration under a name that already has one
// releases the old one; a handler that is not stored (empty name, 0, no
// widget) is released at once; teardown releases them all. Every handler
// call keeps the cell and the sender alive across it, so a handler may
// remove either. Handlers are called only while the Lua engine is the
// script engine and the handler is greater than 0.
//
// Widgets moved out of the cell keep the cell as listener target:
// unsupported (the cell clears its listeners under its content when it
// goes). Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/base/ScriptEngine.h"
#include "engine/gui/GuiConstants.h"
#include "engine/gui/Layout.h"

namespace engine {
class Button;
class CheckBox;
class ImageView;
class Label;
class LabelAtlas;
class LabelBMFont;
}  // namespace engine

class CCSCellBaseCommon : public engine::Layout {
public:
    ~CCSCellBaseCommon() override;

    engine::Widget* getContentWidget() const { return m_content; }

    // Removing the content leaves the cell without content.
    using engine::Layout::removeChild;
    void removeChild(engine::CCNode* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // ---- lookups (none without content or name)
    engine::Widget* getWidgetByName(const char* name) const;
    engine::Button* getButtonByName(const char* name) const;
    engine::Label* getLabelByName(const char* name) const;
    engine::LabelBMFont* getLabelBMFontByName(const char* name) const;
    engine::LabelAtlas* getLabelAtlasByName(const char* name) const;
    engine::CheckBox* getCheckBoxByName(const char* name) const;
    engine::ImageView* getImageViewByName(const char* name) const;
    engine::Layout* getPanelByName(const char* name) const;

    // ---- per widget (nothing for unknown names)
    void showWidgetByName(const char* name, bool show);
    void enableWidgetByName(const char* name, bool enable);
    void showTextWithLabel(const char* name, const char* text);
    std::string getTextWithLabel(const char* name) const;
    void enableLabelStroke(const char* name, const engine::ccColor3B& colour, unsigned int size);
    void disableLabelStroke(const char* name);

    // ---- registrations (true when the widget was found)
    bool registerWidgetTouchEvent(const char* name, int handler);
    bool registerBtnClickEvent(const char* name, int handler);
    bool registerCheckboxEvent(const char* name, int handler);
    void registerCellTouchEvent(int handler);
    void registerCellClickEvent(int handler);

    int getCellTouchHandler() const { return m_cellTouchHandler; }
    int getCellClickHandler() const { return m_cellClickHandler; }

protected:
    // The index the cell's own events report.
    virtual int cellEventIndex() const = 0;
    // The arguments of a named button's click (after the button).
    virtual void appendButtonClickArgs(std::vector<engine::ScriptArg>& args) { (void)args; }
    // After the cell's click handler (or without one).
    virtual void afterCellClick() {}

    // Makes widget the content (a child with the z-order and tag given; the
    // cell takes its size). Null leaves the cell without content.
    void adoptContent(engine::Widget* widget, int zOrder, int tag);
    // Starts listening to clicks on the cell itself (no handler stored).
    void listenToOwnClicks();
    void callCellHandler(int handler, const std::vector<engine::ScriptArg>& args);

    engine::Widget* m_content = nullptr;  // a child (kept alive by the tree)

private:
    typedef std::map<std::string, int> CellHandlerTable;
    void onNamedWidgetTouch(engine::CCObject* sender, engine::TouchEventType type);
    void onNamedButtonClick(engine::CCObject* sender);
    void onNamedCheckBox(engine::CCObject* sender, engine::CheckBoxEventType type);
    void onOwnTouch(engine::CCObject* sender, engine::TouchEventType type);
    void onOwnClick(engine::CCObject* sender);
    static bool storeCellHandler(CellHandlerTable& table, const char* name, int handler);
    static int cellHandlerFor(const CellHandlerTable& table, const char* name);
    void clearListenersUnderContent();

    int m_cellTouchHandler = 0;
    int m_cellClickHandler = 0;
    CellHandlerTable m_touchHandlers, m_clickHandlers, m_checkboxHandlers;
};
