#pragma once
// A modal screen layer: it claims every touch that reaches it (so nothing
// below can be touched), sits at a view level that sets its touch priority
// (−128 − 10 × level; among equal priorities the layer that entered later is
// asked first), can dim the screen with a colour layer (z-order −10) and can
// close itself when a touch ends. It claims touches while hidden too: lock
// layers exist to block input. Main thread only.
#include "core/script/ScriptConstants.h"
#include "core/ui/CCSLayerBase.h"

namespace engine {
class CCLayerColor;
}

class CCSModelLayer : public CCSLayerBase {
public:
    ~CCSModelLayer() override;
    static CCSModelLayer* create();
    static CCSModelLayer* create(const char* file);
    static CCSModelLayer* create(const char* file, const engine::ccColor4B& colour);
    static CCSModelLayer* createAsync(const char* file, int handler);

    bool init() override;
    using CCSLayerBase::initWithJson;
    virtual bool initWithJson(const char* file, bool async);
    // False (no colour) when the layout cannot be read.
    virtual bool initWithJsonColor(const char* file, const engine::ccColor4B& colour);
    virtual bool initWithJsonAsync(const char* file, int handler);
    void onEnter() override;
    void onExit() override;

    void setModelViewLevel(int level);
    int getModelViewLevel() const { return m_viewLevel; }
    void setBackColor(const engine::ccColor4B& colour);
    engine::CCLayerColor* getBackColorLayer() const { return m_backColor; }
    void setClickClose(bool close) { m_clickClose = close; }
    bool isClickClose() const { return m_clickClose; }
    // −128 − 10 × level, clamped to the int range.
    int calcTouchPriority() const;

    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;

private:
    bool finishInit();
    void closeOnTouchEnd();

    engine::CCLayerColor* m_backColor = nullptr;  // retained
    int m_viewLevel = ModelViewLevel_Default;
    bool m_clickClose = false;
};

// An ordinary screen layer (touch priority 0): it claims a touch only when
// its widgets or its script touch handler do.
class CCSNormalLayer : public CCSLayerBase {
public:
    static CCSNormalLayer* create();
    static CCSNormalLayer* create(const char* file);
    static CCSNormalLayer* createAsync(const char* file, int handler);

    bool init() override;
    using CCSLayerBase::initWithJson;
    virtual bool initWithJson(const char* file, bool async);
    virtual bool initWithJsonAsync(const char* file, int handler);
    void onEnter() override;
    void onExit() override;

private:
    bool finishInit();
};
