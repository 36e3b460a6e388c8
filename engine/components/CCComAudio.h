#pragma once
// The audio component: names a sound file and how to play it through the
// audio engine. The factory makes it for the class names "CCComAudio" and
// "CCBackgroundAudio" (background music). serialize reads the keys of
// engine/components/FORMAT.md; the class name alone is enough.
//
// Main thread only.
#include <string>

#include "engine/scene/CCComponent.h"

namespace engine {

class CCComAudio : public CCComponent {
public:
    CCComAudio() { setName("CCComAudio"); }

    static CCComAudio* create();

    const std::string& getFile() const { return m_file; }
    void setFile(const char* file) { m_file = file ? file : ""; }
    bool isLoop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    float getVolume() const { return m_volume; }
    void setVolume(float volume);
    // Background music: the file is played as music (on enter when
    // playOnEnter is set).
    bool isBackgroundMusic() const { return m_background; }
    void setBackgroundMusic(bool background) { m_background = background; }
    bool isPlayOnEnter() const { return m_playOnEnter; }
    void setPlayOnEnter(bool play) { m_playOnEnter = play; }

    // Through the audio engine: music or an effect, as the component is.
    void play();
    void stop();

    void onEnter() override;
    void onExit() override;
    bool serialize(void* data) override;

private:
    std::string m_file;
    bool m_loop = false;
    float m_volume = 1.0f;
    bool m_background = false;
    bool m_playOnEnter = false;
    unsigned m_effectId = 0;
};

}  // namespace engine
