#pragma once
// Video playback for scripts: nothing plays on this platform. playVideo
// answers kNotPlayed and keeps the play-end handler it was given (releasing
// the one before), which onPlayEnd() calls; nothing reports a play-end here
// but a real player would. A managed service (created by the first
// getInstance(), destroyed by the registry, which releases the handler);
// init, unInit and onEngineExit do nothing. Main thread.
#include "core/base/Singleton.h"

class VideoPlayer : public Base::Singleton<VideoPlayer> {
public:
    static const int kNotPlayed = -100;

    // Stores the handler (0: none) and answers kNotPlayed.
    int playVideo(const char* path, int handler);
    // The end of a playback: calls the play-end handler with no arguments
    // (pattern A) when it is set and the Lua engine is installed.
    void onPlayEnd();
    int getPlayEndHandler() const { return m_playEndHandler; }

private:
    friend class Base::Singleton<VideoPlayer>;
    VideoPlayer() = default;
    ~VideoPlayer() override;

    int m_playEndHandler = 0;
};
