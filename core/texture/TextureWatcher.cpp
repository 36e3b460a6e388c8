/*
 * Draws an overlay that lists the cached textures, with their size, references and memory, and
 * lets a developer pin or unpin them by touch. init() builds the widgets and then fills them;
 * updateTextureList() runs a release pass, takes a snapshot of the cache and has buildRows() make
 * one row per key. The order of m_keys is the order of the list items, and the row methods depend
 * on that match. Pin changes and closing go through TextureManger, which owns the pins and a
 * reference to the overlay. The recorded key set is shared by successive overlays, so a comparison
 * can span a close and a reopen.
 */
#include "core/texture/TextureWatcher.h"

#include <cstdarg>
#include <cstdio>

#include "core/texture/TextureManger.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ListView.h"
#include "engine/gui/TouchGroup.h"
#include "engine/textures/CCTextureCache.h"

using engine::Button;
using engine::CCPoint;
using engine::CCSize;
using engine::Label;
using engine::Layout;

namespace {
// Lines start at 146 and step down by 16, so nine fit, the last with its top at 18.
const float kWatcherRowHeight = 150;
// Row and title colours come in pairs, chosen in fillRow() by whether the key is pinned.
const engine::ccColor3B kWatcherPinnedRow = {0, 200, 200};
const engine::ccColor3B kWatcherLooseRow = {255, 255, 0};
const engine::ccColor3B kWatcherPinnedTitle = {0, 255, 0};
const engine::ccColor3B kWatcherLooseTitle = {0, 0, 255};

// The attribute lets the compiler check the arguments against the format, which is why callers
// cast sizes and unsigned counts to int for %d.
std::string watcherFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string watcherFormat(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator. Key lines go to their labels
    // directly and do not pass through here.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

Button* watcherButton(const char* title, float x, float y) {
    Button* b = Button::create();
    // Without this the button would take its size from its content and the setSize() below would
    // not hold.
    b->ignoreContentAdaptWithSize(false);
    b->setSize(CCSize(150, 40));
    b->setTitleText(title);
    b->setTitleFontSize(20);
    b->setPosition(CCPoint(x, y));
    b->setTouchEnabled(true);
    return b;
}

Label* watcherLabel(float x, float y, float size) {
    Label* l = Label::create();
    l->setFontSize(size);
    // Anchored at the top left, so x and y name the corner where the text starts and callers can
    // stack lines by lowering y.
    l->setAnchorPoint(CCPoint(0, 1));
    l->setPosition(CCPoint(x, y));
    return l;
}

// The rows' texts live in their labels, tagged in order from here.
const int kWatcherLineTag = 1000;
}  // namespace

// A function static outlives any single overlay; it starts out empty and is replaced as a whole by
// onRecordTexture().
std::set<std::string>& TextureWatcher::recordedTextures() {
    static std::set<std::string> recorded;
    return recorded;
}

// Estimates from pixel count and format: 1024 x 1024 in RGBA8888 gives 1048576 * 4 / 1024 = 4096
// KB. The result is rounded down but is at least 1, so a 16 x 16 A8 texture (0.25 KB) shows as 1.
// A format not listed counts as 4 bytes a pixel.
unsigned int TextureWatcher::memoryKB(int width, int height, engine::CCTexture2DPixelFormat format) {
    double bytes;
    switch (format) {
    case engine::kCCTexture2DPixelFormat_RGBA8888: bytes = 4; break;
    case engine::kCCTexture2DPixelFormat_RGB888: bytes = 3; break;
    case engine::kCCTexture2DPixelFormat_RGB565:
    case engine::kCCTexture2DPixelFormat_AI88:
    case engine::kCCTexture2DPixelFormat_RGBA4444:
    case engine::kCCTexture2DPixelFormat_RGB5A1: bytes = 2; break;
    case engine::kCCTexture2DPixelFormat_A8:
    case engine::kCCTexture2DPixelFormat_I8: bytes = 1; break;
    case engine::kCCTexture2DPixelFormat_PVRTC4: bytes = 0.5; break;
    case engine::kCCTexture2DPixelFormat_PVRTC2: bytes = 0.25; break;
    default: bytes = 4; break;
    }
    // Worked out in double, so the product of the sides cannot overflow an int and the fractional
    // PVRTC sizes survive. A negative side counts as zero.
    double kb = static_cast<double>(width > 0 ? width : 0) * (height > 0 ? height : 0) * bytes / 1024;
    unsigned int out = static_cast<unsigned int>(kb);
    return out < 1 ? 1 : out;
}

// Splits a key into lines of at most width UTF-8 characters, not bytes, so a multi-byte character
// is never torn apart. With width 4, "abcdef" gives "abcd" and "ef".
std::vector<std::string> TextureWatcher::breakKey(const std::string& key, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t chars = 0;
    for (size_t i = 0; i < key.size();) {
        size_t len = 1;
        // The lead byte tells the length: 0xC3 0xA9 is one character of two bytes. If the key ends
        // early or a following byte is not of the form 10xxxxxx, len falls back to 1, so the loop
        // still advances and stays inside the string.
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        // A broken sequence counts its bytes one by one.
        for (size_t k = 1; k < len; ++k)
            if (i + k >= key.size() || (static_cast<unsigned char>(key[i + k]) & 0xC0) != 0x80) len = 1;
        // The break comes before the next character is added, so a key of exactly width characters
        // leaves no empty line behind it.
        if (chars == width) {
            lines.push_back(line);
            line.clear();
            chars = 0;
        }
        line.append(key, i, len);
        ++chars;
        i += len;
    }
    // An empty key still yields one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

TextureWatcher* TextureWatcher::create() {
    TextureWatcher* watcher = new TextureWatcher();
    return engine::autoreleasedIf(watcher, watcher->init());
}

TextureWatcher::~TextureWatcher() {
    // Until this release the snapshot keeps its textures alive, even those the cache has dropped
    // since.
    if (m_snapshot) m_snapshot->release();
    m_snapshot = nullptr;
}

bool TextureWatcher::init() {
    if (!engine::CCLayer::init()) return false;
    const CCSize win = engine::CCDirector::sharedDirector()->getWinSize();
    setContentSize(win);
    m_group = engine::TouchGroup::create();
    addChild(m_group);
    m_panel = Layout::create();
    m_panel->setSize(win);
    m_panel->setBackGroundColorType(engine::LAYOUT_COLOR_SOLID);
    m_panel->setBackGroundColor(engine::ccc3(40, 40, 40));
    m_panel->setTouchEnabled(true);  // the layers under it get no touch
    m_group->addWidget(m_panel);

    m_summary = watcherLabel(20, win.height - 10, 20);
    m_panel->addChild(m_summary);
    m_logLabel = watcherLabel(20, win.height - 70, 20);
    m_panel->addChild(m_logLabel);
    const float y = win.height - 130;
    m_refresh = watcherButton("Refresh", 100, y);
    m_close = watcherButton("Close", 260, y);
    m_switch = watcherButton("", 420, y);
    m_record = watcherButton("RecordTexture", 580, y);
    m_compare = watcherButton("CompareTexture", 740, y);
    for (Button* b : {m_refresh, m_close, m_switch, m_record, m_compare}) {
        b->addTouchEventListener(this, toucheventselector(TextureWatcher::onButtonTouch));
        m_panel->addChild(b);
    }
    m_list = engine::ListView::create();
    m_list->setDirection(engine::SCROLLVIEW_DIR_VERTICAL);
    // The list starts at y 10 and so reaches up to height - 160, under the buttons placed at
    // height - 130. A window of 170 or less would leave no height, so the full window height is
    // used there.
    m_list->setSize(CCSize(win.width - 40, win.height - 170 > 0 ? win.height - 170 : win.height));
    m_list->setPosition(CCPoint(20, 10));
    m_list->setTouchEnabled(true);
    m_list->setItemsMargin(4);
    m_panel->addChild(m_list);
    // Both calls write into the labels, buttons and list made above, so they come last.
    updateLogLabels();
    updateTextureList();
    return true;
}

void TextureWatcher::updateLogLabels() {
    const bool on = TextureManger::getInstance()->isTextureLogOn();
    m_logLabel->setText(watcherFormat("TextureLog:[%s]", on ? "ON" : "OFF"));
    m_switch->setTitleText(watcherFormat("SwitchTo [%s]", on ? "OFF" : "ON"));
}

void TextureWatcher::updateTextureList() {
    TextureManger* manager = TextureManger::getInstance();
    // The old snapshot must go before the pass: its extra reference would lift an unused texture
    // without frames from 2 to 3, over the limit of 2, and the pass would keep it.
    if (m_snapshot) m_snapshot->release();
    m_snapshot = nullptr;
    manager->releaseUnusedTexture(false);
    m_snapshot = engine::CCTextureCache::sharedTextureCache()->snapshotTextures();  // one reference, ours
    // These keys stay fixed until the next refresh; rows are addressed by their index here.
    m_keys = m_snapshot->allKeys();
    unsigned int totalKB = 0;
    for (const std::string& key : m_keys)
        if (auto* t = dynamic_cast<engine::CCTexture2D*>(m_snapshot->objectForKey(key)))
            totalKB += memoryKB(t->getPixelsWide(), t->getPixelsHigh(), t->getPixelFormat());
    // Whole megabytes, rounded down: a total of 1023 KB shows as 0.
    m_summary->setText(watcherFormat("TotalImage: [%d], InCacheImage:[%d] \n TotalMemory:[%d] MB",
                                     static_cast<int>(m_keys.size()), static_cast<int>(manager->getCachedImageCount()),
                                     static_cast<int>(totalKB / 1024)));
    buildRows();
}

void TextureWatcher::buildRows() {
    m_list->removeAllItems();
    for (const std::string& key : m_keys) {
        Layout* row = Layout::create();
        row->setSize(CCSize(m_list->getSize().width, kWatcherRowHeight));
        row->setBackGroundColorType(engine::LAYOUT_COLOR_SOLID);
        Button* pin = watcherButton("", m_list->getSize().width - 100, kWatcherRowHeight / 2);
        // One below the first text tag, so the loop that removes old lines in fillRow() does not
        // reach the button.
        pin->setTag(kWatcherLineTag - 1);
        TempUserTexture* info = new TempUserTexture();
        info->key = key;
        info->row = row;
        pin->setUserObject(info);
        // The button now holds the object, so the reference from new is given up and the info goes
        // with the button.
        info->release();
        pin->addTouchEventListener(this, toucheventselector(TextureWatcher::onPinTouch));
        row->addChild(pin);
        // Comes after the button is added, because fillRow() finds it by tag to set its title and
        // colour.
        fillRow(row, key, dynamic_cast<engine::CCTexture2D*>(m_snapshot->objectForKey(key)));
        m_list->pushBackCustomItem(row);
    }
}

// Writes the texts of one row, both when it is built and after its pin changes. The lines are the
// broken key, the file name, then size, references, format and memory.
void TextureWatcher::fillRow(Layout* row, const std::string& key, engine::CCTexture2D* texture) {
    TextureManger* manager = TextureManger::getInstance();
    const bool pinned = manager->isImageCached(key.c_str());
    std::vector<std::string> lines = breakKey(key);
    size_t slash = key.rfind('/');
    lines.push_back(slash == std::string::npos ? key : key.substr(slash + 1));
    const int refs = texture ? static_cast<int>(texture->retainCount()) : 0;
    const int pieces = static_cast<int>(manager->getFrameCacheRetainCount(key.c_str()));
    lines.push_back(watcherFormat("Size: [%d  x  %d]", texture ? texture->getPixelsWide() : 0,
                                  texture ? texture->getPixelsHigh() : 0));
    // Total leaves out the references of the cache and of the overlay's snapshot. InUse also takes
    // off the frames and, for a pinned texture, the pin. Pinned, with 4 frames and 2 users, refs
    // is 1 + 1 + 4 + 1 + 2 = 9, and 9 + 0 - 4 - 3 = 2; unpinned, refs is 8 and 8 + 1 - 4 - 3 = 2
    // again.
    lines.push_back(watcherFormat("Total: [%d]  Frame:[%d]  InUse:[%d]", refs - 2, pieces,
                                  refs + (pinned ? 0 : 1) - pieces - 3));
    lines.push_back(watcherFormat("Format: [%s]", texture ? texture->getStringForFormat() : ""));
    lines.push_back(watcherFormat("Memory: [%d] KB",
                                  texture ? static_cast<int>(memoryKB(texture->getPixelsWide(), texture->getPixelsHigh(),
                                                                      texture->getPixelFormat()))
                                          : 0));
    // Replace the previous lines.
    for (int tag = kWatcherLineTag; row->getChildByTag(tag); ++tag) row->removeChildByTag(tag, true);
    float y = kWatcherRowHeight - 4;
    int tag = kWatcherLineTag;
    for (const std::string& text : lines) {
        Label* label = watcherLabel(8, y, 14);
        label->setText(text);
        label->setTag(tag++);
        row->addChild(label);
        y -= 16;
    }
    row->setBackGroundColor(pinned ? kWatcherPinnedRow : kWatcherLooseRow);
    if (auto* pin = dynamic_cast<Button*>(row->getChildByTag(kWatcherLineTag - 1))) {
        pin->setTitleText(pinned ? "UnCache" : "CacheFile");
        pin->setTitleColor(pinned ? kWatcherPinnedTitle : kWatcherLooseTitle);
    }
}

// Flips the pin of one row and returns false when there is no such row. Unpinning does not drop
// the texture here; that is left to a later release pass.
bool TextureWatcher::togglePin(unsigned int row) {
    if (row >= m_keys.size() || !m_list) return false;
    const std::string& key = m_keys[row];
    TextureManger* manager = TextureManger::getInstance();
    if (manager->isImageCached(key.c_str()))
        manager->clearCacheWithImage(key.c_str());
    else
        manager->cacheTextureWithImage(key.c_str());
    // The snapshot still holds the texture, so the pointer is good for the refill. The row shows
    // whatever pin state the manager reports at this moment.
    fillRow(rowPanel(row), key, dynamic_cast<engine::CCTexture2D*>(m_snapshot->objectForKey(key)));
    return true;
}

// Finds the row by both key and panel, so a button whose panel is no longer in the list toggles
// nothing.
void TextureWatcher::onPinTouch(engine::CCObject* sender, engine::TouchEventType type) {
    if (type != engine::TOUCH_EVENT_ENDED) return;
    auto* button = dynamic_cast<Button*>(sender);
    auto* info = button ? dynamic_cast<TempUserTexture*>(button->getUserObject()) : nullptr;
    if (!info) return;
    for (unsigned int i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == info->key && rowPanel(i) == info->row) {
            togglePin(i);
            return;
        }
}

void TextureWatcher::onButtonTouch(engine::CCObject* sender, engine::TouchEventType type) {
    // Only the end of a touch acts, so the earlier events of the same press do not trigger the
    // button as well.
    if (type != engine::TOUCH_EVENT_ENDED) return;
    engine::CCObjectHold self(this);  // Close frees the overlay
    if (sender == m_refresh) onRefresh();
    else if (sender == m_close) onClose();
    else if (sender == m_switch) onSwitchLog();
    else if (sender == m_record) onRecordTexture();
    else if (sender == m_compare) onCompareTexture();
}

// The rows go before m_keys is replaced, so panels and keys do not disagree in between.
void TextureWatcher::onRefresh() {
    m_list->removeAllItems();
    updateTextureList();
}

// Goes through the manager, which removes the overlay, drops its reference and clears its pointer
// to it.
void TextureWatcher::onClose() { TextureManger::getInstance()->showTextureWatcher(false); }

void TextureWatcher::onSwitchLog() {
    TextureManger* manager = TextureManger::getInstance();
    manager->showTextureLog(!manager->isTextureLogOn());
    updateLogLabels();
}

// Records the keys as listed at the last refresh, not the cache's state at this moment, and
// replaces the earlier record.
void TextureWatcher::onRecordTexture() {
    std::set<std::string>& recorded = recordedTextures();
    recorded.clear();
    recorded.insert(m_keys.begin(), m_keys.end());
}

// Logs the difference between the record and the listed keys: recorded {a, b} against listed {b,
// c} logs c as added and a as deleted. With nothing recorded, each listed key counts as added.
// Refresh first to compare newer contents.
void TextureWatcher::onCompareTexture() {
    engine::log("onTextureCompareClicked: compare current texture with last time!");
    const std::set<std::string>& recorded = recordedTextures();
    std::set<std::string> now(m_keys.begin(), m_keys.end());
    for (const std::string& key : m_keys)
        if (!recorded.count(key)) engine::log("[ADDED] %s", key.c_str());
    for (const std::string& key : recorded)
        if (!now.count(key)) engine::log("[DELETE] %s", key.c_str());
}

// Switches the panel's children; the panel's own visible flag is left as it is.
void TextureWatcher::setPanelShown(bool shown) {
    for (engine::CCNode* child : m_panel->getChildren()) child->setVisible(shown);
    m_list->setVisible(shown);
}

// The caller needs its own reference here, since the parent's may be the last one otherwise.
void TextureWatcher::unInitTextureWatcherLayer() { removeFromParentAndCleanup(true); }

unsigned int TextureWatcher::rowCount() const { return static_cast<unsigned int>(m_keys.size()); }

std::string TextureWatcher::rowKey(unsigned int row) const { return row < m_keys.size() ? m_keys[row] : ""; }

// Null for a row out of range. List item and key share an index because buildRows() adds the
// panels in the order of m_keys.
Layout* TextureWatcher::rowPanel(unsigned int row) const {
    return row < m_keys.size() ? dynamic_cast<Layout*>(m_list->getItem(static_cast<int>(row))) : nullptr;
}

Button* TextureWatcher::rowPinButton(unsigned int row) const {
    Layout* panel = rowPanel(row);
    return panel ? dynamic_cast<Button*>(panel->getChildByTag(kWatcherLineTag - 1)) : nullptr;
}

// Reads the texts back from the labels by tag until one is missing; a row that does not exist
// gives an empty result.
std::vector<std::string> TextureWatcher::rowLines(unsigned int row) const {
    std::vector<std::string> lines;
    Layout* panel = rowPanel(row);
    if (!panel) return lines;
    for (int tag = kWatcherLineTag;; ++tag) {
        auto* label = dynamic_cast<Label*>(panel->getChildByTag(tag));
        if (!label) break;
        lines.push_back(label->getStringValue());
    }
    return lines;
}

std::string TextureWatcher::summaryText() const { return m_summary->getStringValue(); }
std::string TextureWatcher::logText() const { return m_logLabel->getStringValue(); }
std::string TextureWatcher::logSwitchTitle() const { return m_switch->getTitleText(); }
