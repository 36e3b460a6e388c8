#include "engine/armature/CCArmatureDataReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <tinyxml2.h>

namespace engine {

const CCBoneData* CCArmatureData::bone(const std::string& boneName) const {
    for (const CCBoneData& b : bones)
        if (b.name == boneName) return &b;
    return nullptr;
}

int CCArmatureData::boneIndex(const std::string& boneName) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

const CCMovementData* CCArmatureData::movement(const std::string& movementName) const {
    for (const CCMovementData& m : movements)
        if (m.name == movementName) return &m;
    return nullptr;
}

namespace {

// ---- the keys of the format, looked up by number

enum ArmKey {
    kArmKeyArmatures,
    kArmKeyConfigFilePath,
    kArmKeyName,
    kArmKeyBones,
    kArmKeyMovements,
    kArmKeyParent,
    kArmKeyZ,
    kArmKeyDisplays,
    kArmKeyDisplayIndex,
    kArmKeyType,
    kArmKeyFrameCount,
    kArmKeyDuration,
    kArmKeyDurationTo,
    kArmKeyLoop,
    kArmKeyTweenEasing,
    kArmKeyEvents,
    kArmKeyFrames,
    kArmKeyFrame,
    kArmKeyX,
    kArmKeyY,
    kArmKeyScaleX,
    kArmKeyScaleY,
    kArmKeyRotation,
    kArmKeyR,
    kArmKeyG,
    kArmKeyB,
    kArmKeyOpacity,
    kArmKeyBone,
    kArmKeyCount
};

const char* const kArmKeyNames[kArmKeyCount] = {
    "armatures", "config_file_path", "name",     "bones",   "movements",   "parent",       "z",
    "displays",  "display_index",    "type",     "frame_count", "duration", "duration_to", "loop",
    "tween_easing", "events",        "frames",   "frame",   "x",           "y",            "scale_x",
    "scale_y",   "rotation",         "r",        "g",       "b",           "opacity",      "bone"};

// XML: the child elements of a list.
const char* const kArmKeyElements[kArmKeyCount] = {
    "armature", "config_file_path", "name",     "bone",    "movement",    "parent",       "z",
    "display",  "display_index",    "type",     "frame_count", "duration", "duration_to", "loop",
    "tween_easing", "event",        "frame",    "frame",   "x",           "y",            "scale_x",
    "scale_y",  "rotation",         "r",        "g",       "b",           "opacity",      "bone"};

// The key a member name is, or -1 (by length, then fixed-size compares).
int armKeyOf(const char* s, size_t n) {
    switch (n) {
    case 1:
        if (s[0] == 'z') return kArmKeyZ;
        if (s[0] == 'x') return kArmKeyX;
        if (s[0] == 'y') return kArmKeyY;
        if (s[0] == 'r') return kArmKeyR;
        if (s[0] == 'g') return kArmKeyG;
        if (s[0] == 'b') return kArmKeyB;
        return -1;
    case 4:
        if (std::memcmp(s, "name", 4) == 0) return kArmKeyName;
        if (std::memcmp(s, "type", 4) == 0) return kArmKeyType;
        if (std::memcmp(s, "loop", 4) == 0) return kArmKeyLoop;
        if (std::memcmp(s, "bone", 4) == 0) return kArmKeyBone;
        return -1;
    case 5:
        if (std::memcmp(s, "bones", 5) == 0) return kArmKeyBones;
        if (std::memcmp(s, "frame", 5) == 0) return kArmKeyFrame;
        return -1;
    case 6:
        if (std::memcmp(s, "parent", 6) == 0) return kArmKeyParent;
        if (std::memcmp(s, "events", 6) == 0) return kArmKeyEvents;
        if (std::memcmp(s, "frames", 6) == 0) return kArmKeyFrames;
        return -1;
    case 7:
        if (std::memcmp(s, "scale_x", 7) == 0) return kArmKeyScaleX;
        if (std::memcmp(s, "scale_y", 7) == 0) return kArmKeyScaleY;
        if (std::memcmp(s, "opacity", 7) == 0) return kArmKeyOpacity;
        return -1;
    case 8:
        if (std::memcmp(s, "displays", 8) == 0) return kArmKeyDisplays;
        if (std::memcmp(s, "duration", 8) == 0) return kArmKeyDuration;
        if (std::memcmp(s, "rotation", 8) == 0) return kArmKeyRotation;
        return -1;
    case 9:
        if (std::memcmp(s, "armatures", 9) == 0) return kArmKeyArmatures;
        if (std::memcmp(s, "movements", 9) == 0) return kArmKeyMovements;
        return -1;
    case 11:
        if (std::memcmp(s, "frame_count", 11) == 0) return kArmKeyFrameCount;
        if (std::memcmp(s, "duration_to", 11) == 0) return kArmKeyDurationTo;
        return -1;
    case 12:
        if (std::memcmp(s, "tween_easing", 12) == 0) return kArmKeyTweenEasing;
        return -1;
    case 13:
        if (std::memcmp(s, "display_index", 13) == 0) return kArmKeyDisplayIndex;
        return -1;
    case 16:
        if (std::memcmp(s, "config_file_path", 16) == 0) return kArmKeyConfigFilePath;
        return -1;
    default:
        return -1;
    }
}

enum Got { Absent, Ok, Wrong };
const size_t kWhole = static_cast<size_t>(-1);

// Both forms offer the same record operations to the one reader below:
//   str, num (integer: the value must be a whole number), flag;
//   list: the records of a list (JSON: an array of objects; XML: the child
//   elements named after the list). On Wrong, *bad is the index of the
//   entry of the wrong type, or kWhole when the value is no list at all.
//   More than max entries: Ok with *tooMany set (and nothing in *out).
//   strings: a list of texts (JSON: an array of strings; XML: child
//   elements with a "path" attribute); the same conventions.

// ---- JSON: member names are key numbers (armKeyOf, -1 for a key the
// format does not know): the fast parse classifies them while the text is
// at hand, a document of the careful parse is renamed after it. A lookup
// finds the first member of a key given twice, as a member lookup by name
// would.

class JsonRecord {
public:
    explicit JsonRecord(const rapidjson::Value& v) : m_count(v.MemberCount()) {
        if (m_count) m_members = &*v.MemberBegin();
    }

    Got str(ArmKey key, std::string* out) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsString()) return Wrong;
        out->assign(v->GetString(), v->GetStringLength());
        return Ok;
    }
    Got num(ArmKey key, bool integer, double* out) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsNumber()) return Wrong;
        if (integer) {
            if (v->IsInt64()) {
                *out = static_cast<double>(v->GetInt64());
                return Ok;
            }
            if (v->IsUint64()) {
                *out = static_cast<double>(v->GetUint64());
                return Ok;
            }
            return Wrong;  // 1.5, 1e3 and friends are not integers here
        }
        *out = v->GetDouble();
        return Ok;
    }
    Got flag(ArmKey key, bool* out) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsBool()) return Wrong;
        *out = v->GetBool();
        return Ok;
    }
    Got list(ArmKey key, size_t max, std::vector<JsonRecord>* out, size_t* bad, bool* tooMany) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsArray()) {
            *bad = kWhole;
            return Wrong;
        }
        if (v->Size() > max) {
            *tooMany = true;
            return Ok;
        }
        out->reserve(v->Size());
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
            if (!(*v)[i].IsObject()) {
                *bad = i;
                return Wrong;
            }
            out->emplace_back((*v)[i]);
        }
        return Ok;
    }
    Got strings(ArmKey key, size_t max, std::vector<std::string>* out, size_t* bad, bool* tooMany) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsArray()) {
            *bad = kWhole;
            return Wrong;
        }
        if (v->Size() > max) {
            *tooMany = true;
            return Ok;
        }
        out->reserve(v->Size());
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
            if (!(*v)[i].IsString()) {
                *bad = i;
                return Wrong;
            }
            out->emplace_back((*v)[i].GetString(), (*v)[i].GetStringLength());
        }
        return Ok;
    }

private:
    // The first member of the key (records have a handful of members).
    const rapidjson::Value* find(ArmKey key) const {
        for (rapidjson::SizeType i = 0; i < m_count; ++i)
            if (m_members[i].name.GetInt() == key) return &m_members[i].value;
        return nullptr;
    }

    const rapidjson::Value::Member* m_members = nullptr;
    rapidjson::SizeType m_count;
};

// ---- XML

bool parseWhole(const char* text, bool integer, double* out) {
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) {
        long long v = std::strtoll(text, &end, 10);
        if (errno || *end) return false;
        *out = static_cast<double>(v);
        return true;
    }
    double v = std::strtod(text, &end);
    if (errno || *end) return false;
    *out = v;
    return true;
}

class XmlRecord {
public:
    explicit XmlRecord(const tinyxml2::XMLElement* e) : m_e(e) {}

    Got str(ArmKey key, std::string* out) const {
        const char* v = m_e->Attribute(kArmKeyNames[key]);
        if (!v) return Absent;
        *out = v;
        return Ok;
    }
    Got num(ArmKey key, bool integer, double* out) const {
        const char* v = m_e->Attribute(kArmKeyNames[key]);
        if (!v) return Absent;
        return parseWhole(v, integer, out) ? Ok : Wrong;
    }
    Got flag(ArmKey key, bool* out) const {
        const char* v = m_e->Attribute(kArmKeyNames[key]);
        if (!v) return Absent;
        if (std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0) *out = true;
        else if (std::strcmp(v, "false") == 0 || std::strcmp(v, "0") == 0) *out = false;
        else return Wrong;
        return Ok;
    }
    Got list(ArmKey key, size_t max, std::vector<XmlRecord>* out, size_t*, bool* tooMany) const {
        const char* name = kArmKeyElements[key];
        bool any = false;
        for (const tinyxml2::XMLElement* c = m_e->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
            any = true;
            if (out->size() >= max) {
                out->clear();
                *tooMany = true;
                return Ok;
            }
            out->emplace_back(c);
        }
        return any ? Ok : Absent;
    }
    Got strings(ArmKey key, size_t max, std::vector<std::string>* out, size_t* bad, bool* tooMany) const {
        const char* name = kArmKeyElements[key];
        bool any = false;
        size_t i = 0;
        for (const tinyxml2::XMLElement* c = m_e->FirstChildElement(name); c;
             c = c->NextSiblingElement(name), ++i) {
            any = true;
            if (i >= max) {
                out->clear();
                *tooMany = true;
                return Ok;
            }
            const char* path = c->Attribute("path");
            if (!path) {
                *bad = i;
                return Wrong;
            }
            out->emplace_back(path);
        }
        return any ? Ok : Absent;
    }

private:
    const tinyxml2::XMLElement* m_e;
};

// Where a record sits ("armatures[0].bones[2]"), spelled out only for a
// fault.
struct ArmReadPlace {
    const ArmReadPlace* up;
    const char* list;
    size_t index;
};

std::string armReadPlaceText(const ArmReadPlace* p) {
    if (!p) return std::string();
    std::string s = armReadPlaceText(p->up);
    if (!s.empty()) s += '.';
    s += p->list;
    s += '[';
    s += std::to_string(p->index);
    s += ']';
    return s;
}

// ---- the one reader, over either record kind

template <typename Record>
class Reader {
public:
    std::string error;

    bool read(const Record& root, CCArmatureFileData* out) {
        std::vector<Record> armatures;
        if (!reqList(root, nullptr, kArmKeyArmatures, CCArmatureDataReader::kMaxArmatures, &armatures)) return false;
        std::set<std::string> names;
        out->armatures.reserve(armatures.size());
        for (size_t i = 0; i < armatures.size(); ++i) {
            ArmReadPlace where{nullptr, "armatures", i};
            out->armatures.emplace_back();
            CCArmatureData& a = out->armatures.back();
            if (!readArmature(armatures[i], &where, &a)) return false;
            if (!names.insert(a.name).second) return fail(&where, "armature name '" + a.name + "' is used twice");
        }
        size_t bad = 0;
        bool tooMany = false;
        std::vector<std::string> paths;
        Got g = root.strings(kArmKeyConfigFilePath, CCArmatureDataReader::kMaxConfigPaths, &paths, &bad, &tooMany);
        if (g == Wrong)
            return fail(nullptr, bad == kWhole ? "'config_file_path' must be a list of texts"
                                               : "config_file_path[" + std::to_string(bad) + "] must be a text");
        if (tooMany)
            return fail(nullptr, "'config_file_path' has more than " +
                                     std::to_string(CCArmatureDataReader::kMaxConfigPaths) + " entries");
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i].empty() || paths[i].size() > 1024)
                return fail(nullptr, "config_file_path[" + std::to_string(i) + "] must be a non-empty path");
        out->configFilePaths = std::move(paths);
        out->configFilePathsGiven = g == Ok;
        return true;
    }

private:
    // The bones of the armature being read, by name.
    std::unordered_map<std::string, size_t> m_boneIndex;
    std::vector<char> m_boneKeyed;  // per bone: the movement being read has its key frames already
    std::unordered_set<std::string> m_movementNames;

    bool fail(const ArmReadPlace* where, const std::string& what) {
        std::string w = armReadPlaceText(where);
        error = w.empty() ? what : w + ": " + what;
        return false;
    }

    static std::string q(ArmKey key) { return std::string("'") + kArmKeyNames[key] + "'"; }

    bool name(const Record& s, const ArmReadPlace* where, ArmKey key, bool required, std::string* out) {
        Got g = s.str(key, out);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong) return fail(where, q(key) + " must be a text");
        if (required && out->empty()) return fail(where, q(key) + " must not be empty");
        if (out->size() > CCArmatureDataReader::kMaxNameBytes)
            return fail(where, q(key) + " is longer than " + std::to_string(CCArmatureDataReader::kMaxNameBytes) +
                                   " bytes");
        return true;
    }

    bool integer(const Record& s, const ArmReadPlace* where, ArmKey key, bool required, long long lo, long long hi,
                 int* out) {
        double v = 0;
        Got g = s.num(key, true, &v);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong) return fail(where, q(key) + " must be an integer");
        if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
            return fail(where, q(key) + " is out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
        *out = static_cast<int>(v);
        return true;
    }

    bool number(const Record& s, const ArmReadPlace* where, ArmKey key, float* out) {
        double v = 0;
        Got g = s.num(key, false, &v);
        if (g == Absent) return true;
        if (g == Wrong) return fail(where, q(key) + " must be a number");
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return fail(where, q(key) + " is out of range");
        *out = static_cast<float>(v);
        return true;
    }

    bool boolean(const Record& s, const ArmReadPlace* where, ArmKey key, bool* out) {
        Got g = s.flag(key, out);
        if (g == Wrong) return fail(where, q(key) + " must be true or false");
        return true;
    }

    // required: absent is a fault, and so is an empty list.
    bool readList(const Record& s, const ArmReadPlace* where, ArmKey key, size_t max, bool required,
                  std::vector<Record>* out) {
        size_t bad = 0;
        bool tooMany = false;
        Got g = s.list(key, max, out, &bad, &tooMany);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong)
            return fail(where, bad == kWhole ? q(key) + " must be a list of records"
                                             : std::string(kArmKeyNames[key]) + "[" + std::to_string(bad) +
                                                   "] must be a record");
        if (tooMany) return fail(where, q(key) + " has more than " + std::to_string(max) + " entries");
        if (required && out->empty()) return fail(where, q(key) + " is empty");
        return true;
    }
    bool reqList(const Record& s, const ArmReadPlace* where, ArmKey key, size_t max, std::vector<Record>* out) {
        return readList(s, where, key, max, true, out);
    }
    bool optList(const Record& s, const ArmReadPlace* where, ArmKey key, size_t max, std::vector<Record>* out) {
        return readList(s, where, key, max, false, out);
    }

    const CCBoneData* boneNamed(const CCArmatureData& a, const std::string& boneName) const {
        auto it = m_boneIndex.find(boneName);
        return it == m_boneIndex.end() ? nullptr : &a.bones[it->second];
    }

    bool readArmature(const Record& s, const ArmReadPlace* where, CCArmatureData* a) {
        m_boneIndex.clear();
        m_movementNames.clear();
        if (!name(s, where, kArmKeyName, true, &a->name)) return false;
        std::vector<Record> bones;
        if (!reqList(s, where, kArmKeyBones, CCArmatureDataReader::kMaxBones, &bones)) return false;
        a->bones.reserve(bones.size());
        for (size_t i = 0; i < bones.size(); ++i) {
            ArmReadPlace w{where, "bones", i};
            CCBoneData b;
            if (!readBone(bones[i], &w, *a, &b)) return false;
            m_boneIndex.emplace(b.name, a->bones.size());
            a->bones.push_back(std::move(b));
        }
        std::vector<Record> movements;
        if (!optList(s, where, kArmKeyMovements, CCArmatureDataReader::kMaxMovements, &movements)) return false;
        a->movements.reserve(movements.size());
        for (size_t i = 0; i < movements.size(); ++i) {
            ArmReadPlace w{where, "movements", i};
            a->movements.emplace_back();
            CCMovementData& m = a->movements.back();
            if (!readMovement(movements[i], &w, *a, &m)) return false;
            if (!m_movementNames.insert(m.name).second)
                return fail(&w, "movement name '" + m.name + "' is used twice");
        }
        return true;
    }

    bool readBone(const Record& s, const ArmReadPlace* where, const CCArmatureData& a, CCBoneData* b) {
        if (!name(s, where, kArmKeyName, true, &b->name)) return false;
        if (boneNamed(a, b->name)) return fail(where, "bone name '" + b->name + "' is used twice");
        if (!name(s, where, kArmKeyParent, false, &b->parent)) return false;
        if (!b->parent.empty() && !boneNamed(a, b->parent))
            return fail(where, "'parent' names no bone defined before it ('" + b->parent + "')");
        if (!integer(s, where, kArmKeyZ, false, -100000, 100000, &b->zOrder)) return false;
        std::vector<Record> displays;
        if (!optList(s, where, kArmKeyDisplays, CCArmatureDataReader::kMaxDisplays, &displays)) return false;
        b->displays.reserve(displays.size());
        std::string type;
        for (size_t i = 0; i < displays.size(); ++i) {
            ArmReadPlace w{where, "displays", i};
            CCDisplayData d;
            if (!name(displays[i], &w, kArmKeyType, true, &type)) return false;
            if (type == "frame")
                d.kind = CCDisplayData::SpriteFrame;
            else if (type == "image")
                d.kind = CCDisplayData::Image;
            else
                return fail(&w, "'type' must be \"frame\" or \"image\"");
            if (!name(displays[i], &w, kArmKeyName, true, &d.name)) return false;
            b->displays.push_back(std::move(d));
        }
        b->defaultDisplay = b->displays.empty() ? -1 : 0;
        int last = static_cast<int>(b->displays.size()) - 1;
        if (!integer(s, where, kArmKeyDisplayIndex, false, -1, last, &b->defaultDisplay)) return false;
        return true;
    }

    bool readFrame(const Record& f, const ArmReadPlace* fw, const CCMovementData& m, const CCBoneData& bone,
                   const CCMovementBoneData& mb, CCFrameData* fd) {
        if (!integer(f, fw, kArmKeyFrame, true, 0, m.frameCount - 1, &fd->frame)) return false;
        if (!mb.frames.empty() && fd->frame <= mb.frames.back().frame)
            return fail(fw, "'frame' must be greater than the previous key frame's");
        if (!number(f, fw, kArmKeyX, &fd->x) || !number(f, fw, kArmKeyY, &fd->y) ||
            !number(f, fw, kArmKeyScaleX, &fd->scaleX) || !number(f, fw, kArmKeyScaleY, &fd->scaleY) ||
            !number(f, fw, kArmKeyRotation, &fd->rotation))
            return false;
        int last = static_cast<int>(bone.displays.size()) - 1;
        if (!integer(f, fw, kArmKeyDisplayIndex, false, -1, last, &fd->displayIndex)) return false;
        int r = 255, g = 255, b = 255, o = 255;
        if (!integer(f, fw, kArmKeyR, false, 0, 255, &r) || !integer(f, fw, kArmKeyG, false, 0, 255, &g) ||
            !integer(f, fw, kArmKeyB, false, 0, 255, &b) || !integer(f, fw, kArmKeyOpacity, false, 0, 255, &o))
            return false;
        fd->r = static_cast<uint8_t>(r);
        fd->g = static_cast<uint8_t>(g);
        fd->b = static_cast<uint8_t>(b);
        fd->opacity = static_cast<uint8_t>(o);
        return true;
    }

    bool readMovement(const Record& s, const ArmReadPlace* where, const CCArmatureData& a, CCMovementData* m) {
        if (!name(s, where, kArmKeyName, true, &m->name)) return false;
        if (!integer(s, where, kArmKeyFrameCount, true, 1, CCArmatureDataReader::kMaxFrameCount, &m->frameCount))
            return false;
        m->duration = m->frameCount;
        if (!integer(s, where, kArmKeyDuration, false, 1, 10 * CCArmatureDataReader::kMaxFrameCount, &m->duration))
            return false;
        if (!integer(s, where, kArmKeyDurationTo, false, 0, CCArmatureDataReader::kMaxFrameCount, &m->durationTo))
            return false;
        if (!boolean(s, where, kArmKeyLoop, &m->loop)) return false;
        if (!integer(s, where, kArmKeyTweenEasing, false, kCCTweenLinear, kCCTweenEaseInOut, &m->tweenEasing))
            return false;

        std::vector<Record> bones;
        if (!optList(s, where, kArmKeyBones, CCArmatureDataReader::kMaxBones, &bones)) return false;
        m->bones.reserve(bones.size());
        m_boneKeyed.assign(a.bones.size(), 0);
        std::vector<Record> frames;
        for (size_t i = 0; i < bones.size(); ++i) {
            ArmReadPlace w{where, "bones", i};
            m->bones.emplace_back();
            CCMovementBoneData& mb = m->bones.back();
            if (!name(bones[i], &w, kArmKeyName, true, &mb.bone)) return false;
            auto found = m_boneIndex.find(mb.bone);
            if (found == m_boneIndex.end())
                return fail(&w, "'name' names no bone of the armature ('" + mb.bone + "')");
            const CCBoneData& bone = a.bones[found->second];
            if (m_boneKeyed[found->second]) return fail(&w, "bone '" + mb.bone + "' has two key-frame lists");
            m_boneKeyed[found->second] = 1;
            frames.clear();
            if (!reqList(bones[i], &w, kArmKeyFrames, CCArmatureDataReader::kMaxKeyFrames, &frames)) return false;
            mb.frames.reserve(frames.size());
            for (size_t k = 0; k < frames.size(); ++k) {
                ArmReadPlace fw{&w, "frames", k};
                CCFrameData fd;
                if (!readFrame(frames[k], &fw, *m, bone, mb, &fd)) return false;
                mb.frames.push_back(fd);
            }
        }

        std::vector<Record> events;
        if (!optList(s, where, kArmKeyEvents, CCArmatureDataReader::kMaxEvents, &events)) return false;
        m->events.reserve(events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            ArmReadPlace w{where, "events", i};
            CCFrameEventData e;
            if (!integer(events[i], &w, kArmKeyFrame, true, 0, m->frameCount - 1, &e.frame)) return false;
            if (!name(events[i], &w, kArmKeyBone, true, &e.bone)) return false;
            if (!boneNamed(a, e.bone)) return fail(&w, "'bone' names no bone of the armature ('" + e.bone + "')");
            if (!name(events[i], &w, kArmKeyName, true, &e.name)) return false;
            m->events.push_back(std::move(e));
        }
        std::stable_sort(m->events.begin(), m->events.end(),
                         [](const CCFrameEventData& l, const CCFrameEventData& r) { return l.frame < r.frame; });
        return true;
    }
};

// Deepest nesting of arrays and objects, strings skipped; stops counting
// past the limit.
int jsonDepth(const char* text, size_t size, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

// One pass over a text: its content hash (CCArmatureDataReader::contentHash),
// whether every byte is below 0x80 (nothing for the UTF-8 check to find)
// and whether it holds a NUL; copied to copyTo on the way when given.
struct ArmTextFacts {
    uint64_t hash;
    bool ascii;
    bool nul;
};

ArmTextFacts armTextPass(const char* data, size_t size, char* copyTo) {
    // Four independent lanes of 8-byte words (multiply and rotate), folded.
    const uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t lane[4] = {size, kMul, ~static_cast<uint64_t>(size), 0x2545F4914F6CDD1Dull};
    uint64_t bits = 0, zero = 0;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, data + i + 8 * k, 8);
            if (copyTo) std::memcpy(copyTo + i + 8 * k, &w, 8);
            bits |= w;
            zero |= (w - kLow) & ~w & kHigh;
            uint64_t x = (lane[k] ^ w) * kMul;
            lane[k] = (x << 31) | (x >> 33);
        }
    }
    uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    for (; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (copyTo) copyTo[i] = static_cast<char>(c);
        bits |= c;
        if (c == 0) zero |= kHigh;
        h ^= c;
        h *= 0x100000001B3ull;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return ArmTextFacts{h, (bits & kHigh) == 0, zero != 0};
}

// Renames every member name of v to its key number.
void numberJsonKeys(rapidjson::Value* v) {
    if (v->IsObject()) {
        for (auto& m : v->GetObject()) {
            m.name.SetInt(armKeyOf(m.name.GetString(), m.name.GetStringLength()));
            numberJsonKeys(&m.value);
        }
    } else if (v->IsArray()) {
        for (auto& e : v->GetArray()) numberJsonKeys(&e);
    }
}

// Builds the document while the reader parses, refusing nesting past the
// limit at the level that passes it (the parse then stops with
// kParseErrorTermination). Member names go in as key numbers.
struct JsonDepthGuard {
    rapidjson::Document& doc;
    int limit;
    int depth = 0;
    bool tooDeep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return doc.Int(armKeyOf(s, n)); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
    bool enter() {
        if (++depth <= limit) return true;
        tooDeep = true;
        return false;
    }
};

// Parses a padded copy of text in place as rapidjson's Parse(text, size)
// accepts it (the leading bytes a UTF-8 byte-order mark may leave are
// skipped as that parse skips them), stopping past the nesting limit.
// *buffer holds the strings of *doc. False: refused, for whatever reason.
template <unsigned Flags>
struct JsonInsituParse {
    char* text;
    JsonDepthGuard* guard;
    bool ok;
    bool operator()(rapidjson::Document&) {
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
        rapidjson::InsituStringStream stream(text);
        ok = !reader.Parse<Flags | rapidjson::kParseInsituFlag>(stream, *guard).IsError();
        return ok;
    }
};

bool fastJsonParse(const std::string& text, std::unique_ptr<char[]>* buffer, rapidjson::Document* doc,
                   ArmTextFacts* facts) {
    // Padded: the UTF-8 check reads a cut-off sequence's missing bytes (up
    // to three) past the end.
    buffer->reset(new char[text.size() + 4]);
    char* b = buffer->get();
    *facts = armTextPass(text.data(), text.size(), b);
    std::memset(b + text.size(), 0, 4);
    size_t skipped = 0;
    if (static_cast<unsigned char>(b[skipped]) == 0xEFu) ++skipped;
    if (static_cast<unsigned char>(b[skipped]) == 0xBBu) ++skipped;
    if (static_cast<unsigned char>(b[skipped]) == 0xBFu) ++skipped;
    JsonDepthGuard guard{*doc, CCArmatureDataReader::kMaxJsonDepth};
    if (facts->ascii) {
        JsonInsituParse<rapidjson::kParseNoFlags> parse{b + skipped, &guard, false};
        doc->Populate(parse);
        return parse.ok;
    }
    JsonInsituParse<rapidjson::kParseValidateEncodingFlag> parse{b + skipped, &guard, false};
    doc->Populate(parse);
    return parse.ok;
}

}  // namespace

CCArmatureDataReader::Form CCArmatureDataReader::formForFile(const std::string& fileName) {
    if (fileName.size() >= 4) {
        std::string ext = fileName.substr(fileName.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".xml") return Xml;
    }
    return Json;
}

bool CCArmatureDataReader::parse(Form form, const std::string& text, CCArmatureFileData* out, std::string* error) {
    *out = CCArmatureFileData();
    std::string ignored;
    if (!error) error = &ignored;
    if (text.size() > kMaxFileBytes) {
        *error = "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    Reader<JsonRecord> reader;
    Reader<XmlRecord> xmlReader;
    uint64_t sourceHash = 0;
    CCArmatureFileData data;
    bool ok = false;
    if (form == Json) {
        // The fast way: one in-situ parse of a padded copy (the document's
        // strings point into it), nesting bounded during the parse.
        std::unique_ptr<char[]> buffer;
        rapidjson::Document doc;
        ArmTextFacts facts;
        bool parsed = fastJsonParse(text, &buffer, &doc, &facts);
        // A NUL ends a parse but not the nesting scan. A refused text (rare)
        // takes the careful way, which words the fault: the nesting scan of
        // the whole text, then a full parse of the text as it is.
        bool nul = facts.nul;
        sourceHash = facts.hash;
        if (!parsed || nul) {
            if (jsonDepth(text.data(), text.size(), kMaxJsonDepth) > kMaxJsonDepth) {
                *error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
                return false;
            }
        }
        if (!parsed) {
            buffer.reset();
            doc.SetNull();
            doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
            if (doc.HasParseError()) {
                *error = std::string("not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                         " at offset " + std::to_string(doc.GetErrorOffset()) + ")";
                return false;
            }
            numberJsonKeys(&doc);  // nesting checked above: at most 32 levels
        }
        if (!doc.IsObject()) {
            *error = "the top level must be a JSON object";
            return false;
        }
        ok = reader.read(JsonRecord(doc), &data);
    } else {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
            *error = std::string("not valid XML (") + doc.ErrorName() + " at line " + std::to_string(doc.ErrorLineNum()) +
                     ")";
            return false;
        }
        const tinyxml2::XMLElement* root = doc.RootElement();
        if (!root || std::string(root->Name()) != "armature_file") {
            *error = "the root element must be <armature_file>";
            return false;
        }
        ok = xmlReader.read(XmlRecord(root), &data);
    }
    if (!ok) {
        *error = form == Json ? reader.error : xmlReader.error;
        return false;
    }
    data.sourceBytes = text.size();
    data.sourceHash = form == Json ? sourceHash : contentHash(text.data(), text.size());
    *out = std::move(data);
    return true;
}

uint64_t CCArmatureDataReader::contentHash(const char* data, size_t size) {
    return armTextPass(data, size, nullptr).hash;
}

}  // namespace engine
