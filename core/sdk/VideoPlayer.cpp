/*
 * Keeps one play-end handler id for Lua and calls it from onPlayEnd(); playVideo() ignores its
 * path.
 */
#include "core/sdk/VideoPlayer.h"

#include "core/script/ScriptBridge.h"
#include "engine/script/LuaStack.h"

VideoPlayer::~VideoPlayer() {
    int handler = m_playEndHandler;
    // Cleared before the release, so nothing can call a released id.
    m_playEndHandler = 0;
    removeScriptHandler(handler);
}

int VideoPlayer::playVideo(const char* path, int handler) {
    replaceScriptHandler(m_playEndHandler, handler);
    return kNotPlayed;
}

void VideoPlayer::onPlayEnd() {
    if (m_playEndHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    guard.stack()->executeFunctionByHandler(m_playEndHandler, 0);
}
