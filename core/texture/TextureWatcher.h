#pragma once
// The developer overlay of cached textures: a full-window layer of widgets
// made in code. A summary line, the texture manager's log switch, buttons
// "Refresh", "Close", "SwitchTo [...]", "RecordTexture" and "CompareTexture",
// and a list with one row per texture of the texture cache: its key (broken
// into lines of 30 characters, at character boundaries), file name, pixel
// size, the reference breakdown, pixel format and memory estimate, and a pin
// button that pins or unpins the image in the texture manager.
//
// Refresh: the previous snapshot is released, the texture manager runs an
// immediate release pass, a new snapshot of the texture cache (key →
// texture, in the cache's order) is taken and held; the rows and summary
// follow it. While shown, the snapshot holds a reference on every texture,
// so nothing it lists is freed until the next refresh or the close.
//
// Memory estimate (KB): width × height × bytes per pixel / 1024, at least 1
// (RGBA8888 4, RGB888 3, RGB565, AI88, RGBA4444, RGB5A1 2, A8 and I8 1,
// PVRTC4 0.5, PVRTC2 0.25, others 4). The summary shows the sum / 1024 MB.
//
// Main thread only.
#include <set>
#include <string>
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/gui/GuiConstants.h"
#include "engine/scene/CCLayer.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {
class Button;
class CCDictionary;
class Label;
class Layout;
class ListView;
class TouchGroup;
}  // namespace engine

// The key a row shows and its panel, carried by the row's pin button.
class TempUserTexture : public engine::CCObject {
public:
    std::string key;
    engine::Layout* row = nullptr;  // not retained: the row owns the button
};

class TextureWatcher : public engine::CCLayer {
public:
    // Autoreleased: built and filled.
    static TextureWatcher* create();
    bool init() override;
    ~TextureWatcher() override;

    void updateTextureList();
    void unInitTextureWatcherLayer();

    // ---- the buttons' actions
    void onRefresh();
    void onClose();
    void onSwitchLog();
    void onRecordTexture();
    void onCompareTexture();
    // Toggles the pin of row i's image; false past the rows.
    bool togglePin(unsigned int row);
    // Shows or hides the panel's widgets and the list together.
    void setPanelShown(bool shown);

    // ---- read back
    unsigned int rowCount() const;
    std::string rowKey(unsigned int row) const;
    // The row's text lines, in order.
    std::vector<std::string> rowLines(unsigned int row) const;
    engine::Layout* rowPanel(unsigned int row) const;
    engine::Button* rowPinButton(unsigned int row) const;
    std::string summaryText() const;
    std::string logText() const;
    std::string logSwitchTitle() const;

    static unsigned int memoryKB(int width, int height, engine::CCTexture2DPixelFormat format);
    // Lines of at most `width` characters (UTF-8 sequences kept whole).
    static std::vector<std::string> breakKey(const std::string& key, size_t width = 30);
    // The recorded set (process-wide).
    static std::set<std::string>& recordedTextures();

private:
    void buildRows();
    void fillRow(engine::Layout* row, const std::string& key, engine::CCTexture2D* texture);
    void updateLogLabels();
    void onButtonTouch(engine::CCObject* sender, engine::TouchEventType type);
    void onPinTouch(engine::CCObject* sender, engine::TouchEventType type);

    engine::CCDictionary* m_snapshot = nullptr;  // retained
    engine::TouchGroup* m_group = nullptr;
    engine::Layout* m_panel = nullptr;
    engine::ListView* m_list = nullptr;
    engine::Label* m_summary = nullptr;
    engine::Label* m_logLabel = nullptr;
    engine::Button* m_refresh = nullptr;
    engine::Button* m_close = nullptr;
    engine::Button* m_switch = nullptr;
    engine::Button* m_record = nullptr;
    engine::Button* m_compare = nullptr;
    std::vector<std::string> m_keys;
};
