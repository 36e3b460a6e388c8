#pragma once
// Audio stand-in: nothing is played. It keeps the state a player would
// have (current music, loop flag, volumes, effect ids) and records every
// operation's name in a call log. The log is process-wide and outlives the
// instance (end() records "end" and then frees it), so tests read it after
// teardown. One mutex guards the log and the instance's state.
#include <string>
#include <vector>

namespace engine {

class CCAudioEngine {
public:
    static CCAudioEngine* sharedEngine();
    // Records "end" and frees the instance (if any).
    static void end();

    static std::vector<std::string> callLog();
    static void clearCallLog();

    void preloadBackgroundMusic(const char* path);
    void playBackgroundMusic(const char* path, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    std::string currentBackgroundMusic() const;  // empty when none
    bool isBackgroundMusicLooping() const;

    float getBackgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);  // clamped to [0, 1]
    float getEffectsVolume() const;
    void setEffectsVolume(float volume);  // clamped to [0, 1]

    // Ids start at 1 and are never reused; 0 means no effect (null path).
    unsigned playEffect(const char* path, bool loop = false);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const char* path);
    void unloadEffect(const char* path);
    // Effects started and not stopped (looping or not: nothing ever ends).
    unsigned activeEffectCount() const;

    CCAudioEngine(const CCAudioEngine&) = delete;
    CCAudioEngine& operator=(const CCAudioEngine&) = delete;

private:
    CCAudioEngine() = default;
    ~CCAudioEngine() = default;
    struct Effect {
        unsigned id;
        std::string path;
        bool loop;
        bool paused;
    };
    std::string m_music;
    bool m_musicLoop = false;
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
    float m_musicVolume = 1.0f;
    float m_effectsVolume = 1.0f;
    unsigned m_nextEffect = 1;
    std::vector<Effect> m_effects;
};

}  // namespace engine
