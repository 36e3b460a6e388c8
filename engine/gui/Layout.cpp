/*
 * A panel that draws a colour and an image behind its children, can clip what it draws, and
 * positions child widgets by linear or relative rules. Changes to the children, the size or the
 * layout type only request a layout; the placement itself runs in doLayout when sortAllChildren
 * finds the request pending. Backgrounds are refitted at once on a size change, from settings kept
 * in fields, so they can be set before their renderer exists. Drawing goes through visit, which
 * brackets the normal drawing with a clip record when clipping is on.
 */
#include "engine/gui/Layout.h"

#include <algorithm>
#include <functional>

#include "engine/base/CCLog.h"
#include "engine/base/CCTypeCast.h"
#include "engine/director/CCDrawLog.h"
#include "engine/gui/LayoutParameter.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
// The colour lies under the image, and both lie under children added at order 0 or higher.
const int kLayoutColorZ = -2;
const int kLayoutImageZ = -1;

// A child's placement box in its parent's space: scaled size and anchor.
struct LayoutChildBox {
    // For example, a 100 x 40 child at scale 0.5 with a centred anchor has a 50 x 20 box, and
    // at(10, 30) gives the position (35, 40).
    float w = 0, h = 0, ax = 0, ay = 0;
    explicit LayoutChildBox(const Widget* child) {
        w = child->getSize().width * child->getScaleX();
        h = child->getSize().height * child->getScaleY();
        ax = child->getAnchorPoint().x;
        ay = child->getAnchorPoint().y;
    }
    // The position that puts the box's lower-left corner at (left, bottom).
    CCPoint at(float left, float bottom) const { return CCPoint(left + ax * w, bottom + ay * h); }
};

// Lets the linear passes treat a child without a layout parameter like one with a default margin.
Margin layoutMarginOf(const LayoutParameter* p) { return p ? p->getMargin() : Margin(); }

// The panel's nine-slice image. When an image loaded in the background
// arrives, the loader re-initialises the sprite (cap insets and size
// reset); the sprite then takes back what the panel gave it. It is its own
// callback target: the loader keeps the node alive until the call.
class LayoutNineSliceImage : public CCScale9Sprite {
public:
    // The values are stored as well as applied, so that onImageArrived can repeat them. If the
    // panel is resized while the image is loading, the latest size is the one restored.
    void keep(const CCRect& capInsets, const CCSize& size) {
        m_wantedInsets = capInsets;
        m_wantedSize = size;
        setCapInsets(capInsets);
        setPreferredSize(size);
    }
    void onImageArrived(CCNode*) { keep(m_wantedInsets, m_wantedSize); }

private:
    CCRect m_wantedInsets;
    CCSize m_wantedSize;
};

// The panel's plain image: centred on the panel again when it arrives.
class LayoutPlainImage : public CCSprite {
public:
    // Only the anchor is restored; the position from layoutBackGroundImage is left alone.
    void onImageArrived(CCNode*) { setAnchorPoint(CCPoint(0.5f, 0.5f)); }
};
}  // namespace

Layout::Layout() = default;
// The stencil is released here because visit retained it; the background nodes are held as
// renderer nodes instead.
Layout::~Layout() { safeRelease(m_clippingStencil); }

Layout* Layout::create() {
    Layout* layout = new Layout();
    return autoreleasedIf(layout, layout->init());
}

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(CCPoint(0, 0));
    // A panel's size is given by setSize and does not follow its image, so content adaptation is
    // turned off before the first size is set.
    ignoreContentAdaptWithSize(false);
    setSize(CCSize(0, 0));
    setBright(true);
    return true;
}

std::string Layout::getDescription() const { return "Layout"; }

// Without an image the panel stands in for its own renderer, so the result is not null.
CCNode* Layout::getVirtualRenderer() { return m_backGroundImage ? m_backGroundImage : this; }

// ---- background image

void Layout::setBackGroundImage(const char* fileName, TextureResType texType) {
    // A null or empty name keeps the present image; removeBackGroundImage is the way to clear it.
    if (!fileName || !*fileName) return;
    if (m_backGroundImage) removeBackGroundImage();
    // Stored after the removal above, which clears this field. For the same reason fileName must
    // not point into m_backGroundImageFileName.
    m_backGroundImageFileName = fileName;
    m_backGroundImageTexType = texType;
    CCNode* node = nullptr;
    bool ok = false;
    if (m_backGroundScale9Enabled) {
        LayoutNineSliceImage* s9 = new LayoutNineSliceImage();
        CallNodeFn arrived = VORN_CALL_NODE(LayoutNineSliceImage::onImageArrived);
        // True can also mean that the image is still on its way. The sprite is passed as its own
        // callback target, so the call does not depend on the panel still existing.
        ok = texType == UI_TEX_TYPE_PLIST ? s9->initWithSpriteFrameNameAsync(fileName, s9, arrived)
                                          : s9->initWithFileAsync(fileName, s9, arrived);
        node = s9;
    } else {
        LayoutPlainImage* sprite = new LayoutPlainImage();
        CallNodeFn arrived = VORN_CALL_NODE(LayoutPlainImage::onImageArrived);
        ok = texType == UI_TEX_TYPE_PLIST ? sprite->initWithSpriteFrameNameAsync(fileName, sprite, arrived)
                                          : sprite->initWithFileAsync(fileName, sprite, arrived);
        node = sprite;
    }
    // The former image has been removed by now, so a failed load leaves the panel without one. The
    // release gives up the reference from new.
    if (!ok) {
        log("Layout::setBackGroundImage: cannot load \"%s\"", fileName);
        node->release();
        return;
    }
    m_backGroundImage = node;
    addRendererNode(node, kLayoutImageZ);
    // Gives up the reference from new only after the node has been added to the panel, which holds
    // it from then on.
    node->release();
    // Runs even while the image is loading: a nine-slice image remembers the insets and size given
    // here for its arrival.
    layoutBackGroundImage();
}

void Layout::removeBackGroundImage() {
    if (!m_backGroundImage) return;
    removeRendererNode(m_backGroundImage, true);
    m_backGroundImage = nullptr;
    m_backGroundImageFileName.clear();
}

CCSize Layout::getBackGroundImageTextureSize() const {
    // A nine-slice sprite is stretched to the panel, so its content size would not tell the size
    // of the image itself.
    if (CCScale9Sprite* s9 = cachedCast<CCScale9Sprite>(m_backGroundImage)) return s9->getOriginalSize();
    if (m_backGroundImage) return m_backGroundImage->getContentSize();
    return CCSize();
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    if (enabled == m_backGroundScale9Enabled) return;
    m_backGroundScale9Enabled = enabled;
    if (m_backGroundImage) {
        // A copy is needed because setBackGroundImage removes the old image, which clears the
        // field, before it reads the name. The image is loaded again because the two modes use
        // different node classes.
        std::string file = m_backGroundImageFileName;
        setBackGroundImage(file.c_str(), m_backGroundImageTexType);
    }
}

// The insets are kept even when there is no nine-slice image, and are applied once one is set.
void Layout::setBackGroundImageCapInsets(const CCRect& capInsets) {
    m_backGroundImageCapInsets = capInsets;
    layoutBackGroundImage();
}

// Both kinds are centred, at (150, 100) in a 300 x 200 panel, but only the nine-slice image is
// resized to the panel; a plain image keeps its natural size.
void Layout::layoutBackGroundImage() {
    if (!m_backGroundImage) return;
    const CCSize& size = getSize();
    m_backGroundImage->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_backGroundImage->setPosition(CCPoint(size.width / 2, size.height / 2));
    if (LayoutNineSliceImage* s9 = cachedCast<LayoutNineSliceImage>(m_backGroundImage))
        s9->keep(m_backGroundImageCapInsets, size);
}

// ---- background colour

CCNode* Layout::getBackGroundColorRenderer() const {
    // At most one of the two exists, since setBackGroundColorType removes both before it creates
    // one. The result is null when there is no colour.
    if (m_colorRender) return m_colorRender;
    return m_gradientRender;
}

// Replaces the renderer node and leaves the stored colours, opacity and vector alone, so switching
// back and forth loses no settings.
void Layout::setBackGroundColorType(LayoutBackGroundColorType type) {
    if (type == m_colorType) return;
    if (m_colorRender) {
        removeRendererNode(m_colorRender, true);
        m_colorRender = nullptr;
    }
    if (m_gradientRender) {
        removeRendererNode(m_gradientRender, true);
        m_gradientRender = nullptr;
    }
    m_colorType = type;
    const CCSize& size = getSize();
    if (type == LAYOUT_COLOR_SOLID) {
        m_colorRender = CCLayerColor::create();
        m_colorRender->setContentSize(size);
        addRendererNode(m_colorRender, kLayoutColorZ);
    } else if (type == LAYOUT_COLOR_GRADIENT) {
        m_gradientRender = CCLayerGradient::create();
        m_gradientRender->setContentSize(size);
        addRendererNode(m_gradientRender, kLayoutColorZ);
    }
    // The new renderer still has its own default colours; this gives it the stored ones.
    layoutBackGroundColor();
}

// Pushes every stored setting to whichever renderer exists and does nothing without one. That lets
// the setters be called in any order, also before a colour type is chosen.
void Layout::layoutBackGroundColor() {
    const CCSize& size = getSize();
    if (m_colorRender) {
        m_colorRender->setContentSize(size);
        m_colorRender->setColor(m_color);
        m_colorRender->setOpacity(m_colorOpacity);
    }
    if (m_gradientRender) {
        m_gradientRender->setContentSize(size);
        m_gradientRender->setStartColor(m_startColor);
        m_gradientRender->setEndColor(m_endColor);
        // Both ends share one opacity, so the gradient varies in colour but not in transparency.
        m_gradientRender->setStartOpacity(m_colorOpacity);
        m_gradientRender->setEndOpacity(m_colorOpacity);
        m_gradientRender->setVector(m_colorVector);
    }
}

void Layout::setBackGroundColor(const ccColor3B& color) {
    m_color = color;
    layoutBackGroundColor();
}

// The gradient pair is stored apart from the solid colour, so neither overload overwrites the
// other's values.
void Layout::setBackGroundColor(const ccColor3B& startColor, const ccColor3B& endColor) {
    m_startColor = startColor;
    m_endColor = endColor;
    layoutBackGroundColor();
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    m_colorOpacity = opacity;
    layoutBackGroundColor();
}

void Layout::setBackGroundColorVector(const CCPoint& vector) {
    m_colorVector = vector;
    layoutBackGroundColor();
}

// ---- clipping

void Layout::setClippingEnabled(bool enabled) { m_clippingEnabled = enabled; }

// The panel's own space starts at its lower-left corner, so the local rectangle begins at (0, 0)
// whatever the anchor is.
CCRect Layout::getClippingWorldRect() const {
    const CCSize& s = getSize();
    return nodeToWorldTransform().applyToRect(CCRect(0, 0, s.width, s.height));
}

// pushClip and popClip must stay paired around Widget::visit; a return added between them would
// leave the clip in force for nodes drawn later. The world rectangle is taken anew on each visit,
// so it follows a moving panel.
void Layout::visit() {
    if (!isVisible()) return;
    if (!m_clippingEnabled) {
        Widget::visit();
        return;
    }
    CCClipRecord clip;
    clip.node = this;
    clip.stencilBox = getClippingWorldRect();
    clip.hasStencil = m_clippingType == LAYOUT_CLIPPING_STENCIL;
    CCDrawLog::pushClip(clip);
    if (clip.hasStencil) {
        // Created at the first clipped visit that needs it and then reused. It is not a child of
        // the panel, so the autoreleased layer has to be retained to outlive the frame.
        if (!m_clippingStencil) {
            m_clippingStencil = CCLayerColor::create(ccc4(255, 255, 255, 255));
            if (m_clippingStencil) m_clippingStencil->retain();
        }
        if (m_clippingStencil) {
            // Set on each visit because onSizeChanged does not touch the stencil.
            m_clippingStencil->setContentSize(getSize());
            m_clippingStencil->setPosition(CCPoint(0, 0));
            // In this panel's space, as a clipping node draws its stencil.
            pushTransform(currentTransform().concat(nodeToParentTransform()));
            CCDrawLog::beginStencil();
            m_clippingStencil->visit();
            CCDrawLog::endStencil();
            // The stencil's transform has to be gone before Widget::visit, which draws the panel
            // from the parent's transform again.
            popTransform();
        }
    }
    Widget::visit();
    CCDrawLog::popClip();
}

// ---- tree

void Layout::addChild(CCNode* child, int zOrder, int tag) {
    // The tree is changed first and the layout only requested, so a run of additions can be
    // settled by one later pass.
    Widget::addChild(child, zOrder, tag);
    requestDoLayout();
}

void Layout::removeChild(CCNode* child, bool cleanup) {
    Widget::removeChild(child, cleanup);
    requestDoLayout();
}

void Layout::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    requestDoLayout();
}

// The backgrounds are fitted immediately, while the children wait for the next layout pass.
void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    layoutBackGroundColor();
    layoutBackGroundImage();
    requestDoLayout();
}

void Layout::onChildLayoutChanged() { requestDoLayout(); }

// ---- layout

void Layout::setLayoutType(LayoutType type) {
    m_layoutType = type;
    requestDoLayout();
}

// Placement happens here, after the base has sorted, so requests made since the last pass are
// served together.
void Layout::sortAllChildren() {
    Widget::sortAllChildren();
    if (m_doLayoutDirty) doLayout();
}

void Layout::doLayout() {
    m_doLayoutDirty = false;
    switch (m_layoutType) {
        case LAYOUT_LINEAR_VERTICAL: doLinearVertical(); break;
        case LAYOUT_LINEAR_HORIZONTAL: doLinearHorizontal(); break;
        case LAYOUT_RELATIVE: doRelative(); break;
        // Other layout types leave the children at the positions they were given.
        default: break;
    }
    m_doLayoutDirty = false;  // the placements above may have asked again
}

// Stacks children downwards from the top edge, with top as the running edge. In a panel 300 high,
// a child 50 high with margins of 10 above and 5 below gets its bottom at 240, and the next child
// starts from 235. Nothing wraps or shrinks, so a long list runs below the panel.
void Layout::doLinearVertical() {
    const CCSize& size = getSize();
    float top = size.height;
    for (Widget* child : getWidgetChildren()) {
        // The cast relies on the lookup by type giving either a linear parameter or null; both
        // uses below handle null.
        const LinearLayoutParameter* p =
            static_cast<const LinearLayoutParameter*>(child->getLayoutParameter(LAYOUT_PARAMETER_LINEAR));
        Margin m = layoutMarginOf(p);
        LinearGravity g = p ? p->getGravity() : LINEAR_GRAVITY_NONE;
        LayoutChildBox box(child);
        // Left alignment is the default. Right gravity uses only the right margin, and centring
        // uses neither side margin.
        float left = m.left;
        if (g == LINEAR_GRAVITY_RIGHT) left = size.width - box.w - m.right;
        else if (g == LINEAR_GRAVITY_CENTER_HORIZONTAL) left = (size.width - box.w) / 2;
        float bottom = top - m.top - box.h;
        child->setPosition(box.at(left, bottom));
        top = bottom - m.bottom;
    }
}

// The sideways counterpart of doLinearVertical: left is the running edge. A child 40 wide with
// side margins of 10 and 5 starts at 10 and moves the edge to 55.
void Layout::doLinearHorizontal() {
    const CCSize& size = getSize();
    float left = 0;
    for (Widget* child : getWidgetChildren()) {
        const LinearLayoutParameter* p =
            static_cast<const LinearLayoutParameter*>(child->getLayoutParameter(LAYOUT_PARAMETER_LINEAR));
        Margin m = layoutMarginOf(p);
        LinearGravity g = p ? p->getGravity() : LINEAR_GRAVITY_NONE;
        LayoutChildBox box(child);
        // Top alignment is the default; bottom gravity measures from the lower edge, and centring
        // ignores the top and bottom margins.
        float bottom = size.height - m.top - box.h;
        if (g == LINEAR_GRAVITY_BOTTOM) bottom = m.bottom;
        else if (g == LINEAR_GRAVITY_CENTER_VERTICAL) bottom = (size.height - box.h) / 2;
        float x = left + m.left;
        child->setPosition(box.at(x, bottom));
        left = x + box.w + m.right;
    }
}

// Places each child against the panel or against a named sibling. A sibling is placed before the
// child that refers to it, so the result does not depend on children being listed in dependency
// order.
void Layout::doRelative() {
    std::vector<Widget*> children = getWidgetChildren();
    const size_t n = children.size();
    // 0 unplaced, 1 being placed (a cycle), 2 placed.
    std::vector<int> state(n, 0);
    const CCSize& size = getSize();

    auto paramOf = [](Widget* w) {
        return static_cast<RelativeLayoutParameter*>(w->getLayoutParameter(LAYOUT_PARAMETER_RELATIVE));
    };
    auto findSibling = [&](const char* name) -> int {
        if (!name || !*name) return -1;
        // Compares the relative name held in the layout parameter, so a sibling without a relative
        // parameter cannot be found. When names repeat, the first child in the list wins.
        for (size_t i = 0; i < n; ++i) {
            RelativeLayoutParameter* p = paramOf(children[i]);
            if (p && std::string(p->getRelativeName()) == name) return static_cast<int>(i);
        }
        return -1;
    };

    // Iterative over the dependency chain (bounded by the child count).
    std::function<void(size_t, size_t)> place;
    place = [&](size_t i, size_t depth) {
        // Ends cycles: if A refers to B and B to A, placing A starts B, whose call back to A
        // returns here. B is then placed against A's old position, and A against B's new one.
        if (state[i] != 0 || depth > n) return;
        state[i] = 1;
        Widget* child = children[i];
        RelativeLayoutParameter* p = paramOf(child);
        // Such a child keeps its position but counts as placed, so siblings can still align to it.
        if (!p || p->getAlign() == RELATIVE_ALIGN_NONE) {
            state[i] = 2;
            return;
        }
        Margin m = p->getMargin();
        LayoutChildBox box(child);
        float left = child->getLeftInParent(), bottom = child->getBottomInParent();
        // Candidate edges for alignment to the panel. With a panel 200 wide, a box 50 wide and a
        // right margin of 10, cx is 75 and rightX is 140. Margins do not shift a centred axis.
        const float cx = (size.width - box.w) / 2, cy = (size.height - box.h) / 2;
        const float topY = size.height - box.h - m.top, bottomY = m.bottom;
        const float leftX = m.left, rightX = size.width - box.w - m.right;
        RelativeAlign a = p->getAlign();
        bool placed = true;
        switch (a) {
            case RELATIVE_ALIGN_PARENT_TOP_LEFT: left = leftX; bottom = topY; break;
            case RELATIVE_ALIGN_PARENT_TOP_CENTER_HORIZONTAL: left = cx; bottom = topY; break;
            case RELATIVE_ALIGN_PARENT_TOP_RIGHT: left = rightX; bottom = topY; break;
            case RELATIVE_ALIGN_PARENT_LEFT_CENTER_VERTICAL: left = leftX; bottom = cy; break;
            case RELATIVE_CENTER_IN_PARENT: left = cx; bottom = cy; break;
            case RELATIVE_ALIGN_PARENT_RIGHT_CENTER_VERTICAL: left = rightX; bottom = cy; break;
            case RELATIVE_ALIGN_PARENT_LEFT_BOTTOM: left = leftX; bottom = bottomY; break;
            case RELATIVE_ALIGN_PARENT_BOTTOM_CENTER_HORIZONTAL: left = cx; bottom = bottomY; break;
            case RELATIVE_ALIGN_PARENT_RIGHT_BOTTOM: left = rightX; bottom = bottomY; break;
            default: {
                int s = findSibling(p->getRelativeToWidgetName());
                // With an unknown name or a reference to itself, the child stays where it is.
                if (s < 0 || static_cast<size_t>(s) == i) {
                    placed = false;
                    break;
                }
                // Must come before the sibling's edges are read, or the child would be aligned to
                // a position about to change.
                place(static_cast<size_t>(s), depth + 1);
                Widget* sib = children[s];
                const float sl = sib->getLeftInParent(), sr = sib->getRightInParent();
                const float st = sib->getTopInParent(), sb = sib->getBottomInParent();
                // Lines up the two midpoints: beside a sibling from 40 to 100, a box 20 wide gets
                // a left edge of 60.
                const float scx = (sl + sr) / 2 - box.w / 2, scy = (sb + st) / 2 - box.h / 2;
                switch (a) {
                    // Here and below, the gap comes from the child's own margin on the side facing
                    // the sibling: bottom when above it, right when to its left. The sibling's
                    // margins are not added.
                    case RELATIVE_LOCATION_ABOVE_LEFTALIGN: left = sl + m.left; bottom = st + m.bottom; break;
                    case RELATIVE_LOCATION_ABOVE_CENTER: left = scx; bottom = st + m.bottom; break;
                    case RELATIVE_LOCATION_ABOVE_RIGHTALIGN: left = sr - box.w - m.right; bottom = st + m.bottom; break;
                    case RELATIVE_LOCATION_LEFT_OF_TOPALIGN: left = sl - box.w - m.right; bottom = st - box.h - m.top; break;
                    case RELATIVE_LOCATION_LEFT_OF_CENTER: left = sl - box.w - m.right; bottom = scy; break;
                    case RELATIVE_LOCATION_LEFT_OF_BOTTOMALIGN: left = sl - box.w - m.right; bottom = sb + m.bottom; break;
                    case RELATIVE_LOCATION_RIGHT_OF_TOPALIGN: left = sr + m.left; bottom = st - box.h - m.top; break;
                    case RELATIVE_LOCATION_RIGHT_OF_CENTER: left = sr + m.left; bottom = scy; break;
                    case RELATIVE_LOCATION_RIGHT_OF_BOTTOMALIGN: left = sr + m.left; bottom = sb + m.bottom; break;
                    case RELATIVE_LOCATION_BELOW_LEFTALIGN: left = sl + m.left; bottom = sb - box.h - m.top; break;
                    case RELATIVE_LOCATION_BELOW_CENTER: left = scx; bottom = sb - box.h - m.top; break;
                    case RELATIVE_LOCATION_BELOW_RIGHTALIGN: left = sr - box.w - m.right; bottom = sb - box.h - m.top; break;
                    default: placed = false; break;
                }
            }
        }
        if (placed) child->setPosition(box.at(left, bottom));
        state[i] = 2;
    };
    // Children already placed as someone's sibling are skipped by the state check, so each is
    // positioned at most once per pass.
    for (size_t i = 0; i < n; ++i) place(i, 0);
}

// ---- cloning

Widget* Layout::createCloneInstance() { return Layout::create(); }

// Goes through the setters where a renderer has to be built or a layout requested. A model without
// an image leaves any image this panel already has.
void Layout::copySpecialProperties(Widget* model) {
    Layout* layout = dynamic_cast<Layout*>(model);
    if (!layout) return;
    // The mode and insets come before the image, so it is loaded once, as the right kind of node.
    setBackGroundImageScale9Enabled(layout->m_backGroundScale9Enabled);
    setBackGroundImageCapInsets(layout->m_backGroundImageCapInsets);
    if (!layout->m_backGroundImageFileName.empty())
        setBackGroundImage(layout->m_backGroundImageFileName.c_str(), layout->m_backGroundImageTexType);
    m_color = layout->m_color;
    m_startColor = layout->m_startColor;
    m_endColor = layout->m_endColor;
    m_colorOpacity = layout->m_colorOpacity;
    m_colorVector = layout->m_colorVector;
    setBackGroundColorType(layout->m_colorType);
    // Still needed after the line above, because setBackGroundColorType returns early when the
    // type is unchanged and the copied colours would then not reach the renderer.
    layoutBackGroundColor();
    setClippingEnabled(layout->m_clippingEnabled);
    setClippingType(layout->m_clippingType);
    setLayoutType(layout->m_layoutType);
}

}  // namespace engine
