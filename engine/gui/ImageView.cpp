/*
 * Shows one image through a single renderer node, which is either a plain sprite or a nine-slice
 * sprite. The node is made when first needed, and loading, cutting a rectangle or switching the
 * kind each measure it again and pass the result on as the view's texture size. File name, type
 * and cap insets are kept in the view, so a new node can be filled from them after a switch.
 */
#include "engine/gui/ImageView.h"

#include "engine/base/CCTypeCast.h"
#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
const int kImageViewRendererZ = -1;
}

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

ImageView* ImageView::create() {
    ImageView* v = new ImageView();
    return autoreleasedIf(v, v->init());
}

ImageView* ImageView::create(const std::string& file, TextureResType type) {
    ImageView* v = create();
    // Covers create() giving null.
    if (v) v->loadTexture(file, type);
    return v;
}

bool ImageView::init() {
    if (!Widget::init()) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void ImageView::initRenderer() {
    // Made on first use; its place in the drawing order is taken now.
    m_imageArrival = CCNode::takeOrderOfArrival();
}

void ImageView::makeImageRenderer() {
    if (m_imageRenderer) return;
    m_imageRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    addRendererNode(m_imageRenderer, kImageViewRendererZ);
    m_imageRenderer->setOrderOfArrival(m_imageArrival);
    // A nine-slice image is fitted to the view's size even while the view ignores its size; only a
    // plain image keeps its own.
    widgetFitImageRenderer(m_imageRenderer, m_ignoreSize && !m_scale9Enabled, getContentSize());
}

void ImageView::loadTexture(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    imageRendererNode();
    m_textureFile = file;
    m_textureType = type;
    // A new image is shown whole: a rectangle set for the earlier one no longer counts, and a
    // clone will not copy it.
    m_textureRectSet = false;
    widgetLoadRendererTexture(m_imageRenderer, file, type, m_capInsets);
    m_imageTextureSize = widgetImageRendererSize(m_imageRenderer);
    updateContentSizeWithTextureSize(m_imageTextureSize);
}

void ImageView::rendererTextureArrived(CCNode* renderer) {
    // An arrival for a node that setScale9Enabled has since replaced is ignored.
    if (renderer != m_imageRenderer) return;
    widgetSetRendererCapInsets(renderer, m_capInsets);
    m_imageTextureSize = widgetImageRendererSize(renderer);
    updateContentSizeWithTextureSize(m_imageTextureSize);
}

// Works only on a plain sprite that already has a texture. Otherwise nothing changes, and the
// rectangle is not remembered for later.
void ImageView::setTextureRect(const CCRect& rect) {
    if (!m_imageRenderer) return;  // no image: no texture to cut
    auto* sprite = cachedCast<CCSprite>(m_imageRenderer);
    if (!sprite || m_scale9Enabled || !sprite->getTexture()) return;
    sprite->setTextureRect(rect);
    m_textureRect = rect;
    m_textureRectSet = true;
    m_imageTextureSize = widgetImageRendererSize(sprite);
    updateContentSizeWithTextureSize(m_imageTextureSize);
}

void ImageView::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // Makes sure there is a node to remove below, still of the old kind because the flag has not
    // changed yet.
    imageRendererNode();
    m_scale9Enabled = enabled;
    removeRendererNode(m_imageRenderer, true);
    // The two kinds are different node classes, so switching means a new node rather than a
    // setting on the old one.
    m_imageRenderer = widgetCreateImageRenderer(enabled);
    addRendererNode(m_imageRenderer, kImageViewRendererZ);
    // Without a file the new node has no image, and the size stays zero.
    m_imageTextureSize = CCSize();
    if (!m_textureFile.empty()) {
        widgetLoadRendererTexture(m_imageRenderer, m_textureFile, m_textureType, m_capInsets);
        m_imageTextureSize = widgetImageRendererSize(m_imageRenderer);
    }
    // The ignore-size choice is switched before the size is updated, so that the update follows
    // the new rule.
    scale9SwitchedIgnoreSize(enabled, &m_prevIgnoreSize);
    updateContentSizeWithTextureSize(m_imageTextureSize);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    scale9IgnoreContentAdaptWithSize(m_scale9Enabled, ignore, &m_prevIgnoreSize);
}

void ImageView::setCapInsets(const CCRect& capInsets) {
    m_capInsets = capInsets;
    if (m_imageRenderer) widgetSetRendererCapInsets(m_imageRenderer, capInsets);
}

void ImageView::onSizeChanged() {
    Widget::onSizeChanged();
    if (m_imageRenderer) widgetFitImageRenderer(m_imageRenderer, m_ignoreSize && !m_scale9Enabled, getContentSize());
}

Widget* ImageView::createCloneInstance() { return ImageView::create(); }

// The order matters: the insets are in place before the switch and the load that use them, and the
// rectangle comes last because loadTexture forgets it.
void ImageView::copySpecialProperties(Widget* model) {
    ImageView* other = dynamic_cast<ImageView*>(model);
    if (!other) return;
    m_prevIgnoreSize = other->m_prevIgnoreSize;
    setCapInsets(other->m_capInsets);
    setScale9Enabled(other->m_scale9Enabled);
    loadTexture(other->m_textureFile, other->m_textureType);
    if (other->m_textureRectSet) setTextureRect(other->m_textureRect);
}

}  // namespace engine
