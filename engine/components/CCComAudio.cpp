/*
 * Holds a sound file with its settings and passes them to the shared audio engine as music or as
 * an effect, depending on one flag. onEnter and onExit call play and stop only when playOnEnter is
 * set; otherwise the caller drives them. The effect id kept by play is what lets stop end that
 * effect, and 0 means none is held.
 */
#include "engine/components/CCComAudio.h"

#include "engine/components/ComponentJson.h"
#include "engine/platform/CCAudioEngine.h"

namespace engine {

CCComAudio* CCComAudio::create() {
    CCComAudio* c = new CCComAudio();
    return autoreleasedIf(c, c->init());
}

void CCComAudio::setVolume(float volume) {
    m_volume = volume > 1 ? 1 : (volume > 0 ? volume : 0);  // NaN reads as 0
}

void CCComAudio::play() {
    if (m_file.empty()) return;
    CCAudioEngine* audio = CCAudioEngine::sharedEngine();
    if (m_background) {
        audio->setBackgroundMusicVolume(m_volume);
        audio->playBackgroundMusic(m_file.c_str(), m_loop);
    } else {
        audio->setEffectsVolume(m_volume);
        m_effectId = audio->playEffect(m_file.c_str(), m_loop);
    }
}

void CCComAudio::stop() {
    CCAudioEngine* audio = CCAudioEngine::sharedEngine();
    if (m_background) {
        audio->stopBackgroundMusic();
    } else if (m_effectId) {
        audio->stopEffect(m_effectId);
        // Cleared so that a second stop does not send the same id again.
        m_effectId = 0;
    }
}

void CCComAudio::onEnter() {
    if (m_playOnEnter) play();
}

void CCComAudio::onExit() {
    if (m_playOnEnter) stop();
}

bool CCComAudio::serialize(void* data) {
    const rapidjson::Value* element = static_cast<const rapidjson::Value*>(data);
    std::string className, name, path;
    if (!element || !element->IsObject() || !component_json::text(element, "classname", &className)) return false;
    // Other class names leave the flag as it was, so music chosen beforehand, as the factory does,
    // is not undone.
    if (className == "CCBackgroundAudio") m_background = true;
    setName(component_json::text(element, "name", &name) ? name.c_str() : className.c_str());
    if (const rapidjson::Value* fileData = component_json::member(element, "fileData"))
        if (component_json::text(fileData, "path", &path)) m_file = path;
    component_json::flag(element, "loop", &m_loop);
    component_json::flag(element, "playOnEnter", &m_playOnEnter);
    double volume = 1;
    // A missing or non-numeric volume leaves the current one; 1.5 is clamped to 1.
    if (component_json::number(element, "volume", &volume)) setVolume(static_cast<float>(volume));
    return true;
}

}  // namespace engine
