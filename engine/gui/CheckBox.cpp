/*
 * Turns image files, touches and attached nodes into one visible check-box state. Loading goes
 * through loadImage, which makes the five image nodes on demand, records the file name and then
 * refreshes size and visibility. showState derives what is drawn from the selected flag, the press
 * state and the file names, so code that changes one of these calls it afterwards. A tap changes
 * the state first and reports it second, to a native listener or else to a script handler.
 */
#include "engine/gui/CheckBox.h"

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"

namespace engine {

namespace {
// The five images share this z, so their arrival stamps alone settle which of them is drawn over
// another.
const int kCheckBoxImageZ = -1;
}

CheckBox::CheckBox() = default;

CheckBox::~CheckBox() {
    // The box holds one retain for each status node and owns its script handler, so both are given
    // back here.
    if (!m_statusNodes.empty()) removeAllStatusNodes();
    releaseScriptHandler(m_checkBoxScriptHandler);
}

CheckBox* CheckBox::create() {
    CheckBox* c = new CheckBox();
    return autoreleasedIf(c, c->init());
}

bool CheckBox::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    setSelectedState(false);
    return true;
}

// Only the first stamp is kept. The others are found by adding the image index, which relies on
// the stamps being consecutive: with a first stamp of 40, the front cross (index 2) gets 42 and
// draws over both backgrounds before it.
void CheckBox::initRenderer() {
    // Made on first use; their places in the drawing order are taken now.
    m_imageArrival = CCNode::takeOrderOfArrival();
    for (int i = 1; i < kImages; ++i) CCNode::takeOrderOfArrival();
}

void CheckBox::makeImageRenderers() {
    // The background node stands for the whole set: the five are made together, so testing one is
    // enough.
    if (m_backGroundRenderer) return;
    m_backGroundRenderer = widgetCreateImageRenderer(false);
    m_backGroundSelectedRenderer = widgetCreateImageRenderer(false);
    m_frontCrossRenderer = widgetCreateImageRenderer(false);
    m_backGroundDisabledRenderer = widgetCreateImageRenderer(false);
    m_frontCrossDisabledRenderer = widgetCreateImageRenderer(false);
    for (int i = 0; i < kImages; ++i) {
        addRendererNode(imageRenderer(i), kCheckBoxImageZ);
        // Set after the node is added, so that the reserved stamp is the one that stands. Nodes
        // added to the box between initRenderer and now keep their place relative to the images.
        imageRenderer(i)->setOrderOfArrival(m_imageArrival + static_cast<uint64_t>(i));
    }
    fitImages();
    showState();
}

// Maps an image index to its node. The result is null until makeImageRenderers has run, so
// loadImage asks for the images first.
CCNode* CheckBox::imageRenderer(int which) const {
    switch (which) {
    case kBackGround: return m_backGroundRenderer;
    case kBackGroundSelected: return m_backGroundSelectedRenderer;
    case kFrontCross: return m_frontCrossRenderer;
    case kBackGroundDisabled: return m_backGroundDisabledRenderer;
    case kFrontCrossDisabled: return m_frontCrossDisabledRenderer;
    default: return nullptr;
    }
}

// ---- images

void CheckBox::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& frontCrossDisabled, TextureResType type) {
    loadTextureBackGround(backGround, type);
    loadTextureBackGroundSelected(backGroundSelected, type);
    loadTextureFrontCross(cross, type);
    loadTextureBackGroundDisabled(backGroundDisabled, type);
    loadTextureFrontCrossDisabled(frontCrossDisabled, type);
}

void CheckBox::loadTextureBackGround(const std::string& file, TextureResType type) {
    loadImage(kBackGround, file, type);
}
void CheckBox::loadTextureBackGroundSelected(const std::string& file, TextureResType type) {
    loadImage(kBackGroundSelected, file, type);
}
void CheckBox::loadTextureFrontCross(const std::string& file, TextureResType type) {
    loadImage(kFrontCross, file, type);
}
void CheckBox::loadTextureBackGroundDisabled(const std::string& file, TextureResType type) {
    loadImage(kBackGroundDisabled, file, type);
}
void CheckBox::loadTextureFrontCrossDisabled(const std::string& file, TextureResType type) {
    loadImage(kFrontCrossDisabled, file, type);
}

void CheckBox::loadImage(int which, const std::string& file, TextureResType type) {
    // An empty name leaves the current image in place; it does not clear it. It also makes no
    // nodes, which keeps a box without images light.
    if (file.empty()) return;
    imageRenderers();
    // Recorded before showState runs below, because showState takes a non-empty name as the sign
    // that this image exists.
    m_files[which] = file;
    m_types[which] = type;
    CCNode* renderer = imageRenderer(which);
    widgetLoadRendererTexture(renderer, file, type);
    // Only the background gives the box its size. Any other image just has to be fitted to the
    // size the box already has.
    if (which == kBackGround) {
        m_backGroundTextureSize = widgetImageRendererSize(renderer);
        updateContentSizeWithTextureSize(m_backGroundTextureSize);
    } else {
        onSizeChanged();
    }
    showState();
}

// Repeats the size and visibility steps of loadImage once the picture is there, since its real
// size may not have been known when it was requested.
void CheckBox::rendererTextureArrived(CCNode* renderer) {
    if (renderer == m_backGroundRenderer) {
        m_backGroundTextureSize = widgetImageRendererSize(renderer);
        updateContentSizeWithTextureSize(m_backGroundTextureSize);
    } else {
        onSizeChanged();
    }
    showState();
}

void CheckBox::onSizeChanged() {
    Widget::onSizeChanged();
    fitImages();
}

void CheckBox::fitImages() {
    // Size changes can come before any image is made; makeImageRenderers calls this again when
    // there is something to fit.
    if (!m_backGroundRenderer) return;
    const CCSize& size = getContentSize();
    // Stretching over a zero width or height would scale the images to nothing, so an empty box
    // lets them keep their own size.
    bool empty = size.width <= 0 || size.height <= 0;
    // While the box ignores its size every image keeps its own (centred);
    // otherwise each is stretched over the box.
    for (int i = 0; i < kImages; ++i) widgetFitImageRenderer(imageRenderer(i), empty || m_ignoreSize, size);
}

// ---- state

void CheckBox::setSelectedState(bool selected) {
    m_selected = selected;
    showState();
    updateStatusNodes();
}

// One background is shown at a time, and a cross only while selected. A missing special image
// falls back to the normal one: a disabled, selected box with neither disabled image shows the
// normal background and the normal cross. Disabled wins over pressed, so the two special
// backgrounds are never shown together.
void CheckBox::showState() {
    if (!m_backGroundRenderer) return;
    bool disabled = !m_enabled || !m_bright;
    bool pressed = !disabled && m_brightStyle == BRIGHT_HIGHLIGHT;
    bool hasSelectedBack = !m_files[kBackGroundSelected].empty();
    bool hasDisabledBack = !m_files[kBackGroundDisabled].empty();
    bool showDisabledBack = disabled && hasDisabledBack;
    bool showSelectedBack = pressed && hasSelectedBack;
    m_backGroundRenderer->setVisible(!showDisabledBack && !showSelectedBack);
    m_backGroundSelectedRenderer->setVisible(showSelectedBack);
    m_backGroundDisabledRenderer->setVisible(showDisabledBack);
    bool hasDisabledCross = !m_files[kFrontCrossDisabled].empty();
    m_frontCrossRenderer->setVisible(m_selected && !(disabled && hasDisabledCross));
    m_frontCrossDisabledRenderer->setVisible(m_selected && disabled && hasDisabledCross);
}

void CheckBox::onPressStateChangedToNormal() { showState(); }
void CheckBox::onPressStateChangedToPressed() { showState(); }
void CheckBox::onPressStateChangedToDisabled() { showState(); }

void CheckBox::onTouchEnded(CCTouch* touch, CCEvent* event) {
    // Read before the base handler, which may change the focus. m_enabled is read after it, so a
    // touch listener that disables the box also stops the toggle.
    bool tapped = m_focus;
    // Listeners run below and may drop the last outside reference to the box.
    retain();
    Widget::onTouchEnded(touch, event);
    if (tapped && m_enabled) {
        if (m_selected) {
            // The state changes before the event goes out, so a listener that asks for it gets the
            // new value.
            setSelectedState(false);
            unSelectedEvent();
        } else {
            setSelectedState(true);
            selectedEvent();
        }
    }
    // Autorelease rather than release: the box lives until the pool drains, so callers further up
    // the stack can still use it.
    autorelease();
}

// ---- status nodes

bool CheckBox::addStatusNode(CCNode* node, bool status) {
    if (!node) return false;
    // The walk starts at the box itself, so the box is refused as its own status node as well as
    // each of its ancestors.
    for (CCNode* n = this; n; n = n->getParent())
        if (n == node) {
            log("CheckBox \"%s\": a node that contains the box cannot be its status node", getName());
            return false;
        }
    for (auto& entry : m_statusNodes)
        if (entry.first == node) {
            // A known node only changes its status and is not retained again. Each node thus has
            // one entry and one retain, which the single release on removal matches.
            entry.second = status;
            node->setVisible(m_selected == status);
            return true;
        }
    node->retain();
    m_statusNodes.emplace_back(node, status);
    node->setVisible(m_selected == status);
    return true;
}

void CheckBox::removeStatusNode(CCNode* node) {
    for (auto it = m_statusNodes.begin(); it != m_statusNodes.end(); ++it)
        if (it->first == node) {
            // The entry goes before the release, since the release may destroy the node and the
            // list must not hold it by then. The node keeps its last visibility.
            m_statusNodes.erase(it);
            node->release();
            return;
        }
}

void CheckBox::removeAllStatusNodes() {
    std::vector<std::pair<CCNode*, bool>> nodes;
    // The list is emptied before the first release, so code run by a node's destruction finds no
    // entries that are about to die.
    nodes.swap(m_statusNodes);
    for (auto& entry : nodes) entry.first->release();
}

void CheckBox::updateStatusNodes() {
    for (auto& entry : m_statusNodes) entry.first->setVisible(m_selected == entry.second);
}

// ---- events

void CheckBox::addEventListenerCheckBox(CCObject* target, SEL_SelectedStateEvent selector) {
    // A native listener and a script handler replace each other. The target is not retained, so
    // its owner must clear it here with a null target before the target dies.
    releaseScriptHandler(m_checkBoxScriptHandler);
    m_checkBoxListener = target;
    m_checkBoxSelector = target ? selector : nullptr;
}

void CheckBox::addEventListenerCheckBoxScript(int handler) {
    releaseScriptHandler(m_checkBoxScriptHandler);
    m_checkBoxListener = nullptr;
    m_checkBoxSelector = nullptr;
    m_checkBoxScriptHandler = handler;
}

void CheckBox::selectedEvent() { sendCheckBoxEvent(CHECKBOX_STATE_EVENT_SELECTED); }
void CheckBox::unSelectedEvent() { sendCheckBoxEvent(CHECKBOX_STATE_EVENT_UNSELECTED); }

void CheckBox::sendCheckBoxEvent(CheckBoxEventType type) {
    // The native listener comes first; the script handler is called only when no complete target
    // and selector pair is set.
    if (m_checkBoxListener && m_checkBoxSelector) {
        // The listener may remove the box, which must outlive the call.
        retain();
        (m_checkBoxListener->*m_checkBoxSelector)(this, type);
        autorelease();
    } else if (m_checkBoxScriptHandler) {
        invokeWidgetScript(m_checkBoxScriptHandler, {ScriptArg::Int(type)});
    }
}

// ---- cloning

Widget* CheckBox::createCloneInstance() { return CheckBox::create(); }

// Goes through loadImage, so images the model lacks are skipped and a clone of an imageless box
// makes no nodes. Status nodes and listeners are not copied here.
void CheckBox::copySpecialProperties(Widget* model) {
    CheckBox* other = dynamic_cast<CheckBox*>(model);
    if (!other) return;
    for (int i = 0; i < kImages; ++i) loadImage(i, other->m_files[i], other->m_types[i]);
    setSelectedState(other->m_selected);
}

}  // namespace engine
