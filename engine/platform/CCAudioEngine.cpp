/*
 * Tracks what a music and effects player would be doing while producing no sound. Operations
 * written with AUDIO_OP append their name to g_log and then change the instance's members under
 * one hold of g_mutex, so log order matches state order across threads. Getters take the same
 * mutex but leave no log entry. The mutex is not recursive, so a method that holds it must not
 * call another that locks it.
 */
#include "engine/platform/CCAudioEngine.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {
std::mutex g_mutex;  // guards g_log, g_audioEngine and the instance's state
std::vector<std::string> g_log;
CCAudioEngine* g_audioEngine = nullptr;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

// Expands to two statements: a lock that lives until the end of the enclosing method, and the log
// entry. Use it as the first statement of a method body, so that the entry and the state change
// after it form one step.
#define AUDIO_OP(name)                      \
    std::lock_guard<std::mutex> lock(g_mutex); \
    g_log.emplace_back(name)

CCAudioEngine* CCAudioEngine::sharedEngine() {
    // The lock ends with the return, so the pointer is valid only until end() runs.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_audioEngine) g_audioEngine = new CCAudioEngine();
    return g_audioEngine;
}

void CCAudioEngine::end() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.emplace_back("end");
    // Deleting null does nothing, so end() without an instance still logs "end". The next
    // sharedEngine() starts again from default members.
    delete g_audioEngine;
    g_audioEngine = nullptr;
}

std::vector<std::string> CCAudioEngine::callLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy is made under the lock, so callers can walk it while other threads keep logging.
    return g_log;
}

void CCAudioEngine::clearCallLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

void CCAudioEngine::preloadBackgroundMusic(const char* path) { AUDIO_OP("preloadBackgroundMusic"); }

void CCAudioEngine::playBackgroundMusic(const char* path, bool loop) {
    AUDIO_OP("playBackgroundMusic");
    m_music = path ? path : "";
    m_musicLoop = loop;
    // A null path is logged but acts as a stop: the name becomes empty and nothing counts as
    // playing.
    m_musicPlaying = path != nullptr;
    m_musicPaused = false;
}

void CCAudioEngine::stopBackgroundMusic(bool releaseData) {
    AUDIO_OP("stopBackgroundMusic");
    m_musicPlaying = false;
    m_musicPaused = false;
    // Without releaseData the name stays in m_music, but currentBackgroundMusic() hides it because
    // m_musicPlaying is false.
    if (releaseData) m_music.clear();
}

void CCAudioEngine::pauseBackgroundMusic() {
    AUDIO_OP("pauseBackgroundMusic");
    // Paused is set only while music plays, which keeps the rule that m_musicPaused implies
    // m_musicPlaying.
    if (m_musicPlaying) m_musicPaused = true;
}

void CCAudioEngine::resumeBackgroundMusic() {
    AUDIO_OP("resumeBackgroundMusic");
    m_musicPaused = false;
}

void CCAudioEngine::rewindBackgroundMusic() { AUDIO_OP("rewindBackgroundMusic"); }

bool CCAudioEngine::isBackgroundMusicPlaying() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_musicPlaying && !m_musicPaused;
}

std::string CCAudioEngine::currentBackgroundMusic() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_musicPlaying ? m_music : std::string();
}

bool CCAudioEngine::isBackgroundMusicLooping() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_musicLoop;
}

float CCAudioEngine::getBackgroundMusicVolume() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_musicVolume;
}

void CCAudioEngine::setBackgroundMusicVolume(float volume) {
    AUDIO_OP("setBackgroundMusicVolume");
    m_musicVolume = clamp01(volume);
}

float CCAudioEngine::getEffectsVolume() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_effectsVolume;
}

void CCAudioEngine::setEffectsVolume(float volume) {
    AUDIO_OP("setEffectsVolume");
    m_effectsVolume = clamp01(volume);
}

unsigned CCAudioEngine::playEffect(const char* path, bool loop) {
    AUDIO_OP("playEffect");
    // A null path leaves a log entry but uses up no id.
    if (!path) return 0;
    unsigned id = m_nextEffect++;
    m_effects.push_back(Effect{id, path, loop, false});
    return id;
}

void CCAudioEngine::pauseEffect(unsigned id) {
    AUDIO_OP("pauseEffect");
    for (Effect& e : m_effects)
        if (e.id == id) e.paused = true;
}

void CCAudioEngine::resumeEffect(unsigned id) {
    AUDIO_OP("resumeEffect");
    for (Effect& e : m_effects)
        if (e.id == id) e.paused = false;
}

void CCAudioEngine::stopEffect(unsigned id) {
    AUDIO_OP("stopEffect");
    // Ids are unique within an instance, so at most one entry goes; an unknown id removes nothing.
    m_effects.erase(std::remove_if(m_effects.begin(), m_effects.end(), [id](const Effect& e) { return e.id == id; }),
                    m_effects.end());
}

void CCAudioEngine::pauseAllEffects() {
    AUDIO_OP("pauseAllEffects");
    for (Effect& e : m_effects) e.paused = true;
}

void CCAudioEngine::resumeAllEffects() {
    AUDIO_OP("resumeAllEffects");
    for (Effect& e : m_effects) e.paused = false;
}

void CCAudioEngine::stopAllEffects() {
    AUDIO_OP("stopAllEffects");
    // m_nextEffect is kept, so an id from before the clear cannot match a later effect.
    m_effects.clear();
}

void CCAudioEngine::preloadEffect(const char* path) { AUDIO_OP("preloadEffect"); }

void CCAudioEngine::unloadEffect(const char* path) { AUDIO_OP("unloadEffect"); }

unsigned CCAudioEngine::activeEffectCount() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<unsigned>(m_effects.size());
}

}  // namespace engine
