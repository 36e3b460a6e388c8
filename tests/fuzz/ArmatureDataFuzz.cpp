// Fuzz target: armature data files on arbitrary bytes. The first byte
// chooses the form (even: JSON, odd: XML), the rest is the file. Invariants:
// an accepted file keeps within the reader's bounds, every bone's parent is
// a bone defined before it, and every key frame and frame event lies inside
// its movement's frames, in ascending order. For the JSON form the two
// ways of reading agree: what the streamed way takes the document way takes
// with equal data, and what the document way refuses the stream refuses.
#include <string>

#include "engine/armature/CCArmatureData.h"
#include "engine/armature/CCArmatureDataReader.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vorn_fuzz::quietLog();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CCArmatureFileData file;
    std::string error;
    auto form = data[0] % 2 ? CCArmatureDataReader::Xml : CCArmatureDataReader::Json;
    if (form == CCArmatureDataReader::Json) {
        CCArmatureFileData streamed, documented;
        std::string streamError, documentError;
        bool byStream = CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonStreamed, text, &streamed,
                                                           &streamError);
        bool byDocument = CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonDocument, text, &documented,
                                                             &documentError);
        if (byStream) {
            check(byDocument, "the stream took a text the document way refuses: " + documentError);
            check(streamed == documented, "the two ways read different data");
        }
    }
    if (!CCArmatureDataReader::parse(form, text, &file, &error)) {
        check(!error.empty(), "a refused file without a reason");
        return 0;
    }
    check(file.armatures.size() <= CCArmatureDataReader::kMaxArmatures, "too many armatures");
    check(file.configFilePaths.size() <= CCArmatureDataReader::kMaxConfigPaths, "too many atlases");
    for (const CCArmatureData& a : file.armatures) {
        check(a.bones.size() <= CCArmatureDataReader::kMaxBones, "too many bones");
        for (size_t i = 0; i < a.bones.size(); ++i) {
            const CCBoneData& b = a.bones[i];
            check(b.displays.size() <= CCArmatureDataReader::kMaxDisplays, "too many displays");
            if (b.parent.empty()) continue;
            int parent = a.boneIndex(b.parent);
            check(parent >= 0 && size_t(parent) < i, "a parent that is not a bone before its child: " + b.name);
        }
        for (const CCMovementData& m : a.movements) {
            check(m.frameCount >= 1 && m.frameCount <= CCArmatureDataReader::kMaxFrameCount, "frame count");
            for (const CCMovementBoneData& mb : m.bones) {
                check(a.bone(mb.bone) != nullptr, "key frames of an unknown bone: " + mb.bone);
                int last = -1;
                for (const CCFrameData& f : mb.frames) {
                    check(f.frame > last && f.frame < m.frameCount, "key frames out of order or range");
                    last = f.frame;
                }
            }
            int lastEvent = 0;
            for (const CCFrameEventData& e : m.events) {
                check(e.frame >= lastEvent && e.frame < m.frameCount, "frame events out of order or range");
                lastEvent = e.frame;
            }
        }
    }
    return 0;
}
