#pragma once
// The base of every screen layer built from a JSON layout: it hosts one root
// widget tree (a child of the touch group), sizes and places it for the
// screen, finds widgets by name, turns widget events into calls of script
// handlers registered by widget name, plays the layout's timeline
// animations, keeps radio groups of check boxes and reports the progress of
// images the layout loads asynchronously.
//
// Handlers. Each event family has a table widget name -> handler; a
// registration attaches the layer's listener to every widget of that name
// under the root, so every one of them reaches that handler. The layer owns
// every handler it stored (a replaced one is released; a handler the layer
// did not store is released at once). Every handler call keeps the layer
// and the sender alive across it, so a handler may remove either.
//
// Animations. Right after its layout is read the layer keeps the array of
// action objects that read made, and plays, adds and clears frame callbacks
// through it; on destruction it stops that array and removes the manager's
// entry only while the entry is still its array.
//
// Asynchronous builds. A layer whose images are still pending holds one
// reference to itself until the last one arrives (the release is deferred
// to the end of the frame); the finished event is sent at most once per
// build.
//
// Check-box z-orders: a box's z-order is its z-order when first adjusted,
// plus 10 while it is selected.
//
// Widgets moved out of their layer keep the layer as listener target:
// unsupported (the layer clears its listeners under its root when it goes).
//
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCSTextFieldEx.h"
#include "engine/gui/GuiConstants.h"
#include "engine/gui/TouchGroup.h"

namespace engine {
class Button;
class CCArray;
class CheckBox;
class ImageView;
class Label;
class LabelAtlas;
class LabelBMFont;
class Layout;
class PageView;
class ScrollView;
class Slider;
class Widget;
}  // namespace engine
class CCSLoadingBar;
class CCSPageViewEx;
class CCSListViewEx;

// An animation's frame-callback record: frame index -> handler (owned).
struct _animation_handler {
    std::string name;
    std::map<unsigned int, int> handlers;
    void clear();
};

class CCSLayerBase : public engine::TouchGroup, public AsyncLoadDelegate {
public:
    enum { kAnimationStart = 0, kAnimationFinish = 1, kAnimationStop = 2 };

    CCSLayerBase();
    ~CCSLayerBase() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;
    virtual bool initWithJson(const char* file, bool async, int handler);

    // ---- root and geometry
    // Null is ignored; the current root is only re-positioned.
    void setRootWidget(engine::Widget* widget);
    engine::Widget* getRootWidget() const { return m_root; }
    void addWidget(engine::Widget* widget);
    void adapterWithScreen();
    void adapterWithSize(const engine::CCSize& size);
    void showAtCenter(bool center);
    // Heights are clamped to 0 or more.
    void adapterWidgetHeight(engine::Widget* widget, int top, int bottom);
    void adapterWidgetHeight(engine::Widget* widget, engine::Widget* topWidget, engine::Widget* bottomWidget,
                             int topMargin, int bottomMargin);
    void adapterWidgetHeightWithOffset(engine::Widget* widget, unsigned int topOffset, unsigned int bottomOffset);
    void adapterWidgetHeight(const char* name, int top, int bottom);
    void adapterWidgetHeight(const char* name, const char* topName, const char* bottomName, int topMargin,
                             int bottomMargin);
    void adapterWidgetHeightWithOffset(const char* name, unsigned int topOffset, unsigned int bottomOffset);
    void adapterToRect(const engine::CCRect& rect);
    engine::CCSize getSize() const;
    engine::CCRect getEffectiveRegion();

    // ---- lookups
    engine::Widget* getWidgetByName(const char* name) const;
    engine::Button* getButtonByName(const char* name) const;
    engine::Label* getLabelByName(const char* name) const;
    engine::LabelBMFont* getLabelBMFontByName(const char* name) const;
    engine::LabelAtlas* getLabelAtlasByName(const char* name) const;
    engine::CheckBox* getCheckBoxByName(const char* name) const;
    CCSTextFieldEx* getTextFieldByName(const char* name) const;
    engine::ImageView* getImageViewByName(const char* name) const;
    CCSLoadingBar* getLoadingBarByName(const char* name) const;
    engine::Slider* getSliderByName(const char* name) const;
    engine::ScrollView* getDragPanelByName(const char* name) const;
    // The script list of that name (none for another kind).
    CCSListViewEx* getListViewByName(const char* name) const;
    // The script page view of that name (none for another kind).
    CCSPageViewEx* getPageViewByName(const char* name) const;
    engine::ScrollView* getScrollViewByName(const char* name) const;
    engine::Layout* getPanelByName(const char* name) const;

    // ---- per widget
    void showWidgetByName(const char* name, bool show);
    void enableWidgetByName(const char* name, bool enable);
    void showTextWithLabel(const char* name, const char* text);
    std::string getTextWithLabel(const char* name) const;
    void enableLabelStroke(const char* name, const engine::ccColor3B& colour, unsigned int width);
    void disableLabelStroke(const char* name);
    void addCheckNodeWithStatus(const char* checkBoxName, const char* nodeName, bool status);
    void parseForJsonName(const char* path);
    const std::string& getLayoutName() const { return m_layoutName; }

    // ---- event registration (false without root, name, widget or kind)
    bool registerWidgetTouchEvent(const char* name, int handler);
    bool registerBtnClickEvent(const char* name, int handler);
    bool registerCheckboxEvent(const char* name, int handler);
    bool registerSliderEvent(const char* name, int handler);
    bool registerTextfieldEvent(const char* name, int handler);
    bool registerScrollViewEvent(const char* name, int handler);
    bool registerPageViewEvent(const char* name, int handler);
    bool registerListViewEvent(const char* name, int handler);

    // ---- check-box groups
    int addCheckBoxGroupItem(int groupId, const char* name);
    void removeCheckGroupItem(int groupId, const char* name);
    void removeCheckGroup(int groupId);
    const char* getCheckedItemInGroup(int groupId) const;
    void setCheckStatus(int groupId, const char* name);
    void registerCheckBoxGroupEvent(int handler);

    // ---- animations
    void playAnimation(const char* name, int handler);
    bool addFrameCallback(const char* name, unsigned int frameIndex, int handler);
    void clearFrameCallback(const char* name);

    // ---- asynchronous loading
    void addAsyncLoadHandler(int handler);
    void onAddImageLoad(const char* path) override;
    void onLoadImageComplete(const char* path) override;
    bool isHoldingSelf() const { return m_holdingSelf; }
    size_t pendingImageCount() const { return m_pendingImages.size(); }

    // ---- touches: widgets first, then the layer's own script handler
    void registerWithTouchDispatcher() override;
    void unregisterWithTouchDispatcher() override;
    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchesBegan(engine::CCSet* touches, engine::CCEvent* event) override;
    void ccTouchesMoved(engine::CCSet* touches, engine::CCEvent* event) override;
    void ccTouchesEnded(engine::CCSet* touches, engine::CCEvent* event) override;
    void ccTouchesCancelled(engine::CCSet* touches, engine::CCEvent* event) override;

protected:
    void sendAsyncLoadEvent(bool finished, int percent);
    void repositionRoot();

private:
    typedef std::map<std::string, int> HandlerTable;
    // The layer's listeners (one per family).
    void onWidgetTouch(engine::CCObject* sender, engine::TouchEventType type);
    void onWidgetClick(engine::CCObject* sender);
    void onCheckBoxEvent(engine::CCObject* sender, engine::CheckBoxEventType type);
    void onSliderEvent(engine::CCObject* sender, engine::SliderEventType type);
    void onTextFieldEvent(engine::CCObject* sender, CCSTextFiledExEventType type);
    void onScrollViewEvent(engine::CCObject* sender, engine::ScrollviewEventType type);
    void onPageViewEvent(engine::CCObject* sender, engine::PageViewEventType type);
    void onListViewEvent(engine::CCObject* sender, int type);
    void onAnimationStatus(engine::CCObject* sender, const std::string& name, int status);
    void onAnimationFrame(engine::CCObject* sender, const std::string& name, unsigned int frameIndex);

    // Stores a handler under the name (see the header comment); false when
    // it was not stored (and so released).
    bool storeHandler(HandlerTable& table, const char* name, int handler);
    static int handlerFor(const HandlerTable& table, const char* name);
    void callHandler(int handler, const std::vector<engine::ScriptArg>& args);
    // The box's script handler and z-order step, then (withGroupStep) the
    // group step.
    void dispatchCheckBox(engine::CheckBox* box, engine::CheckBoxEventType type, bool withGroupStep);
    void adjustCheckBoxZ(engine::CheckBox* box);
    void groupStep(engine::CheckBox* box, engine::CheckBoxEventType type);
    void callGroupHandler(int groupId, const std::string& previous, const std::string& next, engine::CheckBox* box);
    void clearListenersUnderRoot();
    void dropActionArray();

    engine::Widget* m_root = nullptr;  // retained
    std::string m_layoutName;
    HandlerTable m_touchHandlers, m_clickHandlers, m_checkBoxHandlers, m_sliderHandlers, m_textFieldHandlers,
        m_scrollViewHandlers, m_pageViewHandlers, m_listViewHandlers;
    std::map<std::string, _animation_handler> m_frameHandlers;
    HandlerTable m_animationHandlers;
    std::map<int, engine::CCArray*> m_groups;  // retained arrays
    int m_groupHandler = 0;
    bool m_showAtCenter = false;
    unsigned int m_expectedImages = 0;
    std::vector<int> m_asyncHandlers;
    std::vector<std::string> m_pendingImages;
    bool m_holdingSelf = false;
    bool m_finishedSent = false;
    engine::CCArray* m_actionArray = nullptr;  // retained: the animations of this layer's read
    std::map<uint32_t, int> m_checkBoxBaseZ;   // object id -> z-order when first adjusted
};
