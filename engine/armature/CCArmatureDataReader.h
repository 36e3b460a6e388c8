#pragma once
// Reads armature files (FORMAT.md) in their JSON form (RapidJSON) and their
// XML form (TinyXML-2) into CCArmatureFileData. Both forms go through one
// reader over a small field-source adapter, so they obey the same rules and
// give equal data for equal content. A JSON text is first streamed straight
// into the data (no document; see parseJsonWay): a text that way does not
// take, faulty or unusual, goes the document way, so the data and every
// fault's words are the document way's.
//
// Outside input: every field's type is checked, counts and ranges are
// bounded (limits below), nesting is bounded (JSON 32 levels, XML the
// parser's 100), names are checked against the bones they refer to. The
// first fault found refuses the whole file; the reader does not log, it
// describes the fault in *error ("armatures[0].bones[2]: 'parent' names no
// bone defined before it"), and the caller logs it with the file's name.
//
// Pure functions: callable from any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/armature/CCArmatureData.h"

namespace engine {

class CCArmatureDataReader {
public:
    static const size_t kMaxFileBytes = 16u * 1024u * 1024u;
    static const int kMaxJsonDepth = 32;
    static const size_t kMaxArmatures = 256;
    static const size_t kMaxBones = 512;
    static const size_t kMaxDisplays = 64;
    static const size_t kMaxMovements = 512;
    static const size_t kMaxKeyFrames = 10000;
    static const size_t kMaxEvents = 10000;
    static const size_t kMaxConfigPaths = 256;
    static const size_t kMaxNameBytes = 256;
    static const int kMaxFrameCount = 100000;

    enum Form { Json, Xml };
    // The form a file name suggests: ".xml" (any case) is XML, everything
    // else JSON.
    static Form formForFile(const std::string& fileName);

    // True and *out filled (replaced) on success; false and *error set
    // otherwise (*out is then left empty).
    static bool parse(Form form, const std::string& text, CCArmatureFileData* out, std::string* error);
    // A 64-bit hash of a text (not for security: it tells whether a text is
    // the one some data was read from; see CCArmatureFileData::sourceHash).
    static uint64_t contentHash(const char* data, size_t size);

    // The two ways of reading the JSON form, one at a time (parse takes the
    // streamed way and, for a text that way does not take, the document
    // way). JsonStreamed builds the data while the text is parsed and takes
    // no faulty text, without wording the fault (*error is then "not taken
    // by the streamed read"); JsonDocument parses into a document first and
    // words every fault. For checks that the two agree.
    enum JsonWay { JsonStreamed, JsonDocument };
    static bool parseJsonWay(JsonWay way, const std::string& text, CCArmatureFileData* out, std::string* error);

    static bool parseJson(const std::string& text, CCArmatureFileData* out, std::string* error) {
        return parse(Json, text, out, error);
    }
    static bool parseXml(const std::string& text, CCArmatureFileData* out, std::string* error) {
        return parse(Xml, text, out, error);
    }
};

}  // namespace engine
