#pragma once
// Voice recording for scripts: there is no microphone on this platform, so
// record() reports no recording ("NULL") and the others do nothing.
// A managed service (created by the first getInstance(), destroyed by the
// registry); init, unInit and onEngineExit do nothing. Main thread.
#include "core/base/Singleton.h"

class AudioRecorder : public Base::Singleton<AudioRecorder> {
public:
    // The text scripts receive when there is no recording.
    static constexpr const char* kNoRecording = "NULL";

    // Would start recording and answer the recording's file path.
    const char* record() const { return kNoRecording; }
    void stopRecord() {}
    // Would play a recording.
    void play(const char* path) {}
    void stopPlay() {}

private:
    friend class Base::Singleton<AudioRecorder>;
    AudioRecorder() = default;
};
