#pragma once
// The game's loading bar: the engine's loading bar with an overlay bar (the
// "modification", drawn under the bar, e.g. to preview a coming change) and
// an animated fill that may run past 100 % by wrapping around, as
// experience bars that fill several times do.
//
// The overlay is a renderer node of the bar at z-order -2, tag -2: a plain
// sprite, or a nine-slice sprite once loadModificationTexture asks for
// nine-slice; whenever the kind changes (either way) the overlay is replaced
// by a new one of the right kind. Its texture goes through the widgets'
// texture loading, so while the loader's asynchronous mode is on it arrives
// later: the completion reaches the bar only through the overlay, and only
// while the overlay is still this bar's (a bar destroyed meanwhile, or an
// overlay replaced meanwhile, hears nothing).
//
// Overlay geometry. Anchor, flip and position follow the bar's direction:
// left: anchor (0, 0.5), not flipped, at (w/2 - L/2, h/2); right: anchor
// (1, 0.5), flipped horizontally (a plain sprite), at (w/2 + L/2, h/2), with
// w × h the content size and L the total length. They are applied when the
// texture is loaded, when it arrives, when the size changes and when the
// direction changes. Scale: while the bar ignores content adaptation a plain
// overlay is scaled uniformly by L ÷ its texture width (a nine-slice overlay
// is left alone); otherwise a nine-slice overlay gets the preferred size
// (overlay percent ÷ 100 × L, h) and a plain one the scale (w ÷ texture
// width, h ÷ texture height). A texture of no size (still loading) gives
// scale 1 and leaves the overlay where it is; its arrival places it.
//
// runToPercent(target, durationPer100): the remaining percent is
// max(target, 0); runs go up (or down) in steps of at most 100 %, each
// taking durationPer100 × |distance| ÷ 100 seconds (1 s per 100 % for a
// negative duration); a bar at 100 % or more wraps to 0 before a run; a run
// that reaches 100 with percent remaining starts the next one. A new call
// stops the run in progress first (the run is the bar's own action, tagged
// kRunToPercentTag). Nothing runs while the total length is not positive.
//
// Main thread only.
#include <string>

#include "engine/gui/LoadingBar.h"

class CCSLoadingBar : public engine::LoadingBar {
public:
    static constexpr int kModificationTag = -2;
    static constexpr int kModificationZ = -2;
    static constexpr int kRunToPercentTag = 0x7A5C0DE;

    CCSLoadingBar();
    ~CCSLoadingBar() override;

    // Autoreleased.
    static CCSLoadingBar* create();

    // Nothing for a null or empty file. texType: UI_TEX_TYPE_LOCAL (a file)
    // or UI_TEX_TYPE_PLIST (a sprite-frame name).
    void loadModificationTexture(const char* file, bool nineSlice, int texType = engine::UI_TEX_TYPE_LOCAL);
    void setModificationVisible(bool visible);
    bool isModificationVisible() const { return m_modificationVisible; }
    // Nothing while the total length is not positive; clamped to 0..100.
    void setModificationPercent(int percent);
    int getModificationPercent() const { return m_modificationPercent; }
    // Nothing while the bar is invisible. On: the overlay shows and pulses
    // (fade in 0.5 s, out 0.5 s, forever); off: it hides at full opacity.
    void blurModification(bool on);
    void runToPercent(int percent, float durationPer100);
    int getRemainingPercent() const { return m_remainingPercent; }
    float getDurationPer100() const { return m_durationPer100; }

    engine::CCNode* getModificationRenderer() const { return m_modification; }
    bool isModificationScale9() const { return m_modificationNineSlice; }
    const engine::CCSize& getModificationTextureSize() const { return m_modificationTextureSize; }

    // The engine bar's, then the overlay follows the new direction.
    void setDirection(int direction);

    std::string getDescription() const override { return "CCSLoadingBar"; }
    const char* getScriptTypeName() const override { return "CCSLoadingBar"; }
    void initRenderer() override;
    void onSizeChanged() override;
    void rendererTextureArrived(engine::CCNode* renderer) override;
    engine::Widget* createCloneInstance() override;
    // Catches direction changes made through the engine bar's interface.
    void visit() override;

private:
    void replaceModification(bool nineSlice);
    void orientModification();
    void scaleAndPlaceModification();
    void startRun();
    void runStep(int value);

    engine::CCNode* m_modification = nullptr;  // renderer node, sprite or nine-slice sprite
    int m_modificationPercent = 0;
    engine::CCSize m_modificationTextureSize;
    bool m_modificationNineSlice = false;
    bool m_modificationVisible = false;
    int m_remainingPercent = 0;
    float m_durationPer100 = 1.0f;
    int m_orientedDirection = engine::LoadingBarTypeLeft;  // the direction the overlay was placed for
};
