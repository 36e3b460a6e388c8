#pragma once
// The asynchronous-image hook: how the engine's asynchronous initialisers
// (CCSprite and CCScale9Sprite initWithFileAsync and
// initWithSpriteFrameNameAsync, and later the widgets' texture loading)
// hand their work to the loader that the application installs.
//
// With no hook installed, or with its asynchronous mode off, those
// initialisers behave like the ordinary ones and call no callback. With the
// mode on they call loadSpriteFile or attachSpriteFrame and return true;
// the loader completes the node later (and calls target's operation with
// the node). The engine never retains the hook; the installer removes it
// (setAsyncImageHook(nullptr)) before it goes away. Main thread only.
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCNode;

class CCAsyncImageHook {
public:
    virtual ~CCAsyncImageHook() = default;
    // Whether asynchronous mode is on.
    virtual bool isAsyncMode() const = 0;
    // A node that waits for the whole image at imagePath.
    virtual void loadSpriteFile(CCNode* node, const std::string& imagePath, CCObject* target,
                                CallNodeFn operation) = 0;
    // A node that waits for a sprite frame of an atlas being loaded; false
    // when no pending atlas provides the frame.
    virtual bool attachSpriteFrame(CCNode* node, const std::string& frameName, CCObject* target,
                                   CallNodeFn operation) = 0;
};

// The installed hook (null for none).
CCAsyncImageHook* asyncImageHook();
void setAsyncImageHook(CCAsyncImageHook* hook);
// True when a hook is installed and its mode is on.
bool isAsyncImageMode();

}  // namespace engine
