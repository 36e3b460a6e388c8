#pragma once
// CheckBox: a widget with a background, a selected background, a cross
// (drawn while selected) and disabled forms of the background and the
// cross; each image is a file or a sprite frame. Its size is the
// background's while it ignores content adaptation (the default).
//
// A tap (the touch ends inside while the box kept the focus) toggles the
// selected state and then tells the check-box family: SELECTED or
// UNSELECTED, after the touch ENDED and click events. setSelectedState is a
// plain state change and tells nobody.
//
// Status nodes: nodes attached with a status are visible exactly while the
// box's state equals that status (true: selected). Every state change
// (a tap or setSelectedState) updates them, and attaching one sets its
// visibility at once. The box retains them; a node that contains the box
// is refused (it would keep itself alive). Main thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/ImageViewTextures.h"
#include "engine/gui/Widget.h"

namespace engine {

typedef void (CCObject::*SEL_SelectedStateEvent)(CCObject* sender, CheckBoxEventType type);
#define checkboxselectedeventselector(_SELECTOR) static_cast<engine::SEL_SelectedStateEvent>(&_SELECTOR)

class CheckBox : public Widget, public WidgetTextureClient {
public:
    CheckBox();
    ~CheckBox() override;

    // Autoreleased.
    static CheckBox* create();
    bool init() override;

    void loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                      const std::string& cross, const std::string& backGroundDisabled,
                      const std::string& frontCrossDisabled, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureBackGround(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureBackGroundSelected(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureFrontCross(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureBackGroundDisabled(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);

    void setSelectedState(bool selected);
    bool getSelectedState() const { return m_selected; }

    // ---- status nodes
    // False (logged) for null or for a node that contains this box; a node
    // attached again takes the new status.
    bool addStatusNode(CCNode* node, bool status);
    void removeStatusNode(CCNode* node);
    void removeAllStatusNodes();
    size_t getStatusNodeCount() const { return m_statusNodes.size(); }

    // ---- the check-box family (one native listener or one script handler)
    void addEventListenerCheckBox(CCObject* target, SEL_SelectedStateEvent selector);
    // The box owns the handler; it is called with (box, event type).
    void addEventListenerCheckBoxScript(int handler);

    // The renderers (for tests and subclasses).
    // The image nodes are made on first use (a box that never gets an image
    // keeps none); asking for one makes them.
    CCNode* getBackGroundRenderer() const { return imageRenderers(), m_backGroundRenderer; }
    CCNode* getBackGroundSelectedRenderer() const { return imageRenderers(), m_backGroundSelectedRenderer; }
    CCNode* getFrontCrossRenderer() const { return imageRenderers(), m_frontCrossRenderer; }
    CCNode* getBackGroundDisabledRenderer() const { return imageRenderers(), m_backGroundDisabledRenderer; }
    CCNode* getFrontCrossDisabledRenderer() const { return imageRenderers(), m_frontCrossDisabledRenderer; }

    std::string getDescription() const override { return "CheckBox"; }
    const char* getScriptTypeName() const override { return "CheckBox"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override { return imageRenderers(), m_backGroundRenderer; }
    CCSize getVirtualRendererSize() const override { return m_backGroundTextureSize; }
    void onSizeChanged() override;
    void onTouchEnded(CCTouch* touch, CCEvent* event) override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void rendererTextureArrived(CCNode* renderer) override;

protected:
    enum { kBackGround, kBackGroundSelected, kFrontCross, kBackGroundDisabled, kFrontCrossDisabled, kImages };
    void loadImage(int which, const std::string& file, TextureResType type);
    CCNode* imageRenderer(int which) const;
    void showState();
    void updateStatusNodes();
    void selectedEvent();
    void unSelectedEvent();
    void sendCheckBoxEvent(CheckBoxEventType type);

    CCNode* m_backGroundRenderer = nullptr;  // renderer nodes (null until made)
    CCNode* m_backGroundSelectedRenderer = nullptr;
    CCNode* m_frontCrossRenderer = nullptr;
    CCNode* m_backGroundDisabledRenderer = nullptr;
    CCNode* m_frontCrossDisabledRenderer = nullptr;
    std::string m_files[kImages];
    TextureResType m_types[kImages] = {UI_TEX_TYPE_LOCAL, UI_TEX_TYPE_LOCAL, UI_TEX_TYPE_LOCAL, UI_TEX_TYPE_LOCAL,
                                       UI_TEX_TYPE_LOCAL};
    CCSize m_backGroundTextureSize;
    bool m_selected = false;
    std::vector<std::pair<CCNode*, bool>> m_statusNodes;  // retained

    CCObject* m_checkBoxListener = nullptr;  // not retained
    SEL_SelectedStateEvent m_checkBoxSelector = nullptr;
    int m_checkBoxScriptHandler = 0;

private:
    // Makes the five images (as initRenderer once made them, in the draw
    // order reserved then) and brings them to the box's state.
    void imageRenderers() const {
        if (!m_backGroundRenderer) const_cast<CheckBox*>(this)->makeImageRenderers();
    }
    void makeImageRenderers();
    void fitImages();

    uint64_t m_imageArrival = 0;  // the images' reserved arrival stamps (five)
};

}  // namespace engine
