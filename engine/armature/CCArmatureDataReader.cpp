/*
 * Turns armature text, JSON or XML, into CCArmatureFileData, or words the fault that refuses it.
 * JSON is first streamed: ArmJsonScan for ASCII text, rapidjson's reader for what is left, both
 * feeding ArmJsonStream, which fills the data as events arrive. Text the stream does not take is
 * parsed into a document that Reader walks through JsonRecord; XML reaches the same Reader through
 * XmlRecord. The format's rules thus stand twice, in ArmJsonStream and Reader, and must change
 * together. The caller's output is emptied first and filled only once the whole text has passed.
 */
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

#include "engine/base/JsonDepthHandler.h"

namespace engine {

// A linear search that gives the first match, or null. The pointer goes into the bones vector, so
// it lasts only as long as that vector is not changed.
const CCBoneData* CCArmatureData::bone(const std::string& boneName) const {
    for (const CCBoneData& b : bones)
        if (b.name == boneName) return &b;
    return nullptr;
}

int CCArmatureData::boneIndex(const std::string& boneName) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    // Callers must test for -1 before using the result as an index into bones.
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
    // Stays last: it sizes the name tables.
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
    // The length picks the few candidates, so a name is compared with at most four keys of equal
    // size and no byte past its end is read. A key added to the tables must be added here too,
    // under its length, or JSON text will treat it as unknown while XML, which looks names up in
    // the tables, finds it.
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

// Absent leaves the caller's default in place, and Wrong means a value of another type. Ok speaks
// only for the type; ranges, lengths and emptiness are checked by Reader.
enum Got { Absent, Ok, Wrong };
// Cannot clash with the index of a real entry, since the lists are capped far below the largest
// size_t.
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
    // v must be an object. The record only borrows its members, so the document, and for an
    // in-place parse its text buffer, must outlive it. For an empty object the pointer stays null
    // and find() makes no step.
    explicit JsonRecord(const rapidjson::Value& v) : m_count(v.MemberCount()) {
        if (m_count) m_members = &*v.MemberBegin();
    }

    Got str(ArmKey key, std::string* out) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsString()) return Wrong;
        // The length is passed along, so a text holding an escaped NUL is kept whole rather than
        // cut at it.
        out->assign(v->GetString(), v->GetStringLength());
        return Ok;
    }
    Got num(ArmKey key, bool integer, double* out) const {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsNumber()) return Wrong;
        if (integer) {
            // rapidjson keeps 3 as an integer but 3.0 as a double, so 3.0 is refused where an
            // integer is wanted. The signed test comes first because it covers negative values;
            // the unsigned one adds those above the signed range, which then fail the caller's
            // range check.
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
        // Checked before anything is reserved, so the size of an overlong list is never turned
        // into memory for records.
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
        // Unknown names were numbered -1, which equals no key, so they are passed over here
        // without a fault. The search stops at the first match, which is what makes the first of
        // two equal keys count.
        for (rapidjson::SizeType i = 0; i < m_count; ++i)
            if (m_members[i].name.GetInt() == key) return &m_members[i].value;
        return nullptr;
    }

    const rapidjson::Value::Member* m_members = nullptr;
    rapidjson::SizeType m_count;
};

// ---- XML

bool parseWhole(const char* text, bool integer, double* out) {
    // strtoll and strtod skip leading white space by themselves, so it is refused here, together
    // with a missing or empty text.
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) {
        long long v = std::strtoll(text, &end, 10);
        // errno catches a value outside the type's range, and *end catches whatever follows the
        // number: "12px" stops at p, and "1e3" read as an integer stops at e. A text with no
        // digits leaves end at its start, which is not the terminator, so it is refused as well.
        if (errno || *end) return false;
        *out = static_cast<double>(v);
        return true;
    }
    // strtod also takes words such as "inf" and "nan"; Reader::number() refuses those with its
    // isfinite test.
    double v = std::strtod(text, &end);
    if (errno || *end) return false;
    *out = v;
    return true;
}

class XmlRecord {
public:
    explicit XmlRecord(const tinyxml2::XMLElement* e) : m_e(e) {}

    Got str(ArmKey key, std::string* out) const {
        // Single values are attributes in the XML form, under the same names the JSON members
        // have.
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
    // The entries are picked out by element name, so there is no entry of a wrong type to report
    // and the index argument stays unused. An empty list cannot be told from a missing one here:
    // both give Absent.
    Got list(ArmKey key, size_t max, std::vector<XmlRecord>* out, size_t*, bool* tooMany) const {
        const char* name = kArmKeyElements[key];
        bool any = false;
        for (const tinyxml2::XMLElement* c = m_e->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
            any = true;
            // Tested before adding, so exactly max entries pass and the next one clears the list.
            // A caller sees either the whole list or none of it.
            if (out->size() >= max) {
                out->clear();
                *tooMany = true;
                return Ok;
            }
            out->emplace_back(c);
        }
        // Without a single matching child the list counts as not given, so a required list is
        // reported as missing rather than empty.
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
            // Only the attribute's absence is a wrong type here; an empty path comes back as Ok
            // and is refused later by Reader::read().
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
    // The links form a chain through the local variables of the calling readers, innermost first.
    // Nothing is allocated for a good file, and a place must not be kept after the function that
    // declared it returns.
    const ArmReadPlace* up;
    const char* list;
    size_t index;
};

std::string armReadPlaceText(const ArmReadPlace* p) {
    if (!p) return std::string();
    // The recursion goes to the outermost place first, so the text reads from the root down. Frame
    // 3 of bone entry 1 in movement 0 of armature 0 gives
    // "armatures[0].movements[0].bones[1].frames[3]".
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
    // Holds the first fault only: each check returns false at once and its callers pass that on up
    // to read().
    std::string error;

    bool read(const Record& root, CCArmatureFileData* out) {
        std::vector<Record> armatures;
        // The root has no place of its own, hence the null. Armatures are read before the config
        // paths, so with a fault in both it is the armature's that gets reported.
        if (!reqList(root, nullptr, kArmKeyArmatures, CCArmatureDataReader::kMaxArmatures, &armatures)) return false;
        std::set<std::string> names;
        out->armatures.reserve(armatures.size());
        for (size_t i = 0; i < armatures.size(); ++i) {
            ArmReadPlace where{nullptr, "armatures", i};
            out->armatures.emplace_back();
            CCArmatureData& a = out->armatures.back();
            if (!readArmature(armatures[i], &where, &a)) return false;
            // Names must be unique because the data manager finds an armature by name alone. The
            // check comes after the whole armature was read, so a fault inside it is reported
            // first.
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
        // A JSON file with an empty list counts as having given one, while an XML file needs at
        // least one element for that.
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
        // A fault in an armature reads like "armatures[0].bones[2]: 'name' is missing"; one at the
        // root has no prefix.
        error = w.empty() ? what : w + ": " + what;
        return false;
    }

    static std::string q(ArmKey key) { return std::string("'") + kArmKeyNames[key] + "'"; }

    bool name(const Record& s, const ArmReadPlace* where, ArmKey key, bool required, std::string* out) {
        Got g = s.str(key, out);
        // An optional text that is absent leaves *out as it was, so the caller's default holds.
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong) return fail(where, q(key) + " must be a text");
        if (required && out->empty()) return fail(where, q(key) + " must not be empty");
        // The limit counts bytes, not characters, so names outside ASCII reach it sooner. It
        // applies to optional texts as well.
        if (out->size() > CCArmatureDataReader::kMaxNameBytes)
            return fail(where, q(key) + " is longer than " + std::to_string(CCArmatureDataReader::kMaxNameBytes) +
                                   " bytes");
        return true;
    }

    bool integer(const Record& s, const ArmReadPlace* where, ArmKey key, bool required, long long lo, long long hi,
                 int* out) {
        double v = 0;
        // The value travels as a double for both record kinds. Large 64-bit integers may be
        // rounded on the way, but they lie so far outside the ranges used here that the outcome is
        // the same.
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
        // The finite test catches the "nan" an XML text may hold, which the comparison with 1e7
        // alone would let through, since comparisons with NaN are false. The bound also keeps the
        // conversion to float within range.
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return fail(where, q(key) + " is out of range");
        *out = static_cast<float>(v);
        return true;
    }

    bool boolean(const Record& s, const ArmReadPlace* where, ArmKey key, bool* out) {
        // An absent flag is no fault and leaves the default.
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
        // bad tells the two kinds of wrong list apart: kWhole when the value is not a list,
        // otherwise the position of the entry that is not a record.
        if (g == Wrong)
            return fail(where, bad == kWhole ? q(key) + " must be a list of records"
                                             : std::string(kArmKeyNames[key]) + "[" + std::to_string(bad) +
                                                   "] must be a record");
        if (tooMany) return fail(where, q(key) + " has more than " + std::to_string(max) + " entries");
        // Reached for an empty JSON array. The checks after it rely on this, since the bones and
        // key frames of a read list can then be taken as present.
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
        // The index is stored rather than a pointer, because a.bones is still growing while its
        // later bones look up their parents.
        auto it = m_boneIndex.find(boneName);
        return it == m_boneIndex.end() ? nullptr : &a.bones[it->second];
    }

    bool readArmature(const Record& s, const ArmReadPlace* where, CCArmatureData* a) {
        // One Reader serves all armatures of a file, and names need to be unique only within their
        // own armature, so both sets start empty here.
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
            // Entered with the current size, which is the position the bone gets in the next line.
            // It goes in only after readBone() has passed it, so a bone cannot name itself as its
            // parent.
            m_boneIndex.emplace(b.name, a->bones.size());
            a->bones.push_back(std::move(b));
        }
        // Movements are read after all bones, wherever they stand in the text, because their key
        // frames and events are checked against the finished bone list.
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
        // Demanding an earlier bone rules out cycles and gives the order the data promises: a
        // single pass over the bones meets each parent before its children.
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
        // The default is set before the optional value is read: the first display when there is
        // one, otherwise -1 for none.
        b->defaultDisplay = b->displays.empty() ? -1 : 0;
        int last = static_cast<int>(b->displays.size()) - 1;
        // The upper bound comes from the displays just read. With three displays the values -1 to
        // 2 pass; with none, only -1 does.
        if (!integer(s, where, kArmKeyDisplayIndex, false, -1, last, &b->defaultDisplay)) return false;
        return true;
    }

    bool readFrame(const Record& f, const ArmReadPlace* fw, const CCMovementData& m, const CCBoneData& bone,
                   const CCMovementBoneData& mb, CCFrameData* fd) {
        // The movement's frame count must already be known. With a count of 10, frames 0 to 9
        // pass.
        if (!integer(f, fw, kArmKeyFrame, true, 0, m.frameCount - 1, &fd->frame)) return false;
        // Strictly ascending order also rules out two key frames on one frame. mb holds the frames
        // accepted so far; this one is added only after it has passed.
        if (!mb.frames.empty() && fd->frame <= mb.frames.back().frame)
            return fail(fw, "'frame' must be greater than the previous key frame's");
        if (!number(f, fw, kArmKeyX, &fd->x) || !number(f, fw, kArmKeyY, &fd->y) ||
            !number(f, fw, kArmKeyScaleX, &fd->scaleX) || !number(f, fw, kArmKeyScaleY, &fd->scaleY) ||
            !number(f, fw, kArmKeyRotation, &fd->rotation))
            return false;
        int last = static_cast<int>(bone.displays.size()) - 1;
        // -1 is the lowest value a file can give, so kCCDisplayIndexKeep (-2) can come only from
        // leaving the key out.
        if (!integer(f, fw, kArmKeyDisplayIndex, false, -1, last, &fd->displayIndex)) return false;
        // Read into ints first, so that a value such as 300 is refused by the range check instead
        // of wrapping round in a byte. The starting values are the defaults for absent channels.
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
        // Set before the optional key is read, so a movement without one plays a tick per frame. A
        // longer duration slows it: 20 ticks for 10 frames is half the speed.
        m->duration = m->frameCount;
        if (!integer(s, where, kArmKeyDuration, false, 1, 10 * CCArmatureDataReader::kMaxFrameCount, &m->duration))
            return false;
        if (!integer(s, where, kArmKeyDurationTo, false, 0, CCArmatureDataReader::kMaxFrameCount, &m->durationTo))
            return false;
        if (!boolean(s, where, kArmKeyLoop, &m->loop)) return false;
        // The range ends at kCCTweenEaseInOut, so kCCTweenEasingOwn, which has a meaning only in a
        // play call, cannot come from a file.
        if (!integer(s, where, kArmKeyTweenEasing, false, kCCTweenLinear, kCCTweenEaseInOut, &m->tweenEasing))
            return false;

        std::vector<Record> bones;
        if (!optList(s, where, kArmKeyBones, CCArmatureDataReader::kMaxBones, &bones)) return false;
        m->bones.reserve(bones.size());
        // One mark per bone of the armature, cleared for each movement: a bone may be keyed in
        // many movements but only once in each.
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
            // The armature's bone is needed for its display count, which bounds the display index
            // of the key frames below.
            const CCBoneData& bone = a.bones[found->second];
            if (m_boneKeyed[found->second]) return fail(&w, "bone '" + mb.bone + "' has two key-frame lists");
            m_boneKeyed[found->second] = 1;
            // The vector is reused across bones to save allocations. The record lists append to
            // what they are given, so frames of the previous bone would otherwise be read again
            // for this one.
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
        // Events may stand in the file in any order. The sort must be stable: events given as
        // frames 5, 2, 5 become 2, 5, 5 with the two fives in file order, which the data promises.
        std::stable_sort(m->events.begin(), m->events.end(),
                         [](const CCFrameEventData& l, const CCFrameEventData& r) { return l.frame < r.frame; });
        return true;
    }
};

// Deepest nesting of arrays and objects, strings skipped; stops counting
// past the limit.
int jsonDepth(const char* text, size_t size, int limit) {
    // Counts brackets without checking that they match or that the text is valid JSON, so it can
    // run before a parser has accepted the text.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped byte, so that \" does not end the string and a bracket after it is
            // not counted by mistake.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            // The result is therefore at most limit + 1, enough for the caller's comparison and no
            // true depth beyond that.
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
    // The length goes into the starting values, so two texts that differ only in length start from
    // different states.
    uint64_t lane[4] = {size, kMul, ~static_cast<uint64_t>(size), 0x2545F4914F6CDD1Dull};
    uint64_t bits = 0, zero = 0;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            // memcpy loads the word without asking for alignment. The copy and the tests work on
            // the same load, so the text is read from memory once for all three jobs.
            std::memcpy(&w, data + i + 8 * k, 8);
            if (copyTo) std::memcpy(copyTo + i + 8 * k, &w, 8);
            bits |= w;
            // Leaves a high bit exactly when some byte of w is zero. For a byte 00 the subtraction
            // gives FF, and FF & FF & 80 is 80; for 41 it is 40 & BE & 80, which is 0; for 80 it
            // is 7F & 7F & 80, also 0. A borrow into the next byte arises only from a zero byte,
            // so it cannot raise a false alarm.
            zero |= (w - kLow) & ~w & kHigh;
            uint64_t x = (lane[k] ^ w) * kMul;
            lane[k] = (x << 31) | (x >> 33);
        }
    }
    uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    // The last 0 to 31 bytes, one at a time. A text of 70 bytes has two blocks of 32 and a tail of
    // 6; one under 32 bytes goes through here entirely.
    for (; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (copyTo) copyTo[i] = static_cast<char>(c);
        bits |= c;
        // A zero byte adds nothing to bits, so it has to be recorded on its own.
        if (c == 0) zero |= kHigh;
        h ^= c;
        h *= 0x100000001B3ull;
    }
    // Mixes the high bits down, so that the last bytes of the tail reach the whole hash.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    // bits is the OR of all bytes, so one byte of 0x80 or above anywhere leaves a high bit set and
    // ascii false. An empty text counts as ASCII without a NUL.
    return ArmTextFacts{h, (bits & kHigh) == 0, zero != 0};
}

// Renames every member name of v to its key number.
void numberJsonKeys(rapidjson::Value* v) {
    // Recurses once per level, so the caller must have bounded the nesting beforehand. After this
    // the names are integers, and a second call on the same value would ask them for a string they
    // no longer have.
    if (v->IsObject()) {
        for (auto& m : v->GetObject()) {
            m.name.SetInt(armKeyOf(m.name.GetString(), m.name.GetStringLength()));
            numberJsonKeys(&m.value);
        }
    } else if (v->IsArray()) {
        for (auto& e : v->GetArray()) numberJsonKeys(&e);
    }
}

// Builds the document while the reader parses (refusing nesting past the
// limit); member names go in as key numbers.
struct JsonDepthGuard : JsonDepthHandler {
    using JsonDepthHandler::JsonDepthHandler;
    // Storing an int in the name's place gives the same shape that numberJsonKeys() produces, so
    // JsonRecord can read documents from either parse.
    bool Key(const char* s, rapidjson::SizeType n, bool) { return doc.Int(armKeyOf(s, n)); }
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
        // IsError() also covers a handler that returned false, which is how nesting past the limit
        // ends the parse.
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
    // Each test looks at the byte now in front, so a complete mark and a part of one are both
    // passed over. The four zero bytes at the end make these reads valid for an empty text too.
    if (static_cast<unsigned char>(b[skipped]) == 0xEFu) ++skipped;
    if (static_cast<unsigned char>(b[skipped]) == 0xBBu) ++skipped;
    if (static_cast<unsigned char>(b[skipped]) == 0xBFu) ++skipped;
    JsonDepthGuard guard(*doc, CCArmatureDataReader::kMaxJsonDepth);
    // Text with no byte above 0x7F is valid UTF-8 by definition, so the parser's encoding check is
    // left out for it.
    if (facts->ascii) {
        JsonInsituParse<rapidjson::kParseNoFlags> parse{b + skipped, &guard, false};
        // Populate() moves the parsed value into the document only when the functor returns true;
        // otherwise the document stays as it was.
        doc->Populate(parse);
        return parse.ok;
    }
    JsonInsituParse<rapidjson::kParseValidateEncodingFlag> parse{b + skipped, &guard, false};
    doc->Populate(parse);
    return parse.ok;
}


// ---- JSON, streamed: the data is built while the reader parses, without a
// document; every rule is checked on the way or when its record ends. The
// stream accepts no file the document way refuses and gives equal data for
// every file it accepts; anything it does not take (a fault of any kind, a
// key given twice, a NUL in the text) is handed to the document way, which
// words the fault.

enum ArmStreamKind : uint8_t {
    // Apart from the last two, the kinds describe nesting: a list kind is followed by the kind of
    // its entries. The order must match the rows of kArmStreamKeys, which is indexed by these
    // numbers.
    kArmStreamTop,
    kArmStreamArmatures,
    kArmStreamArmature,
    kArmStreamBones,
    kArmStreamBone,
    kArmStreamDisplays,
    kArmStreamDisplay,
    kArmStreamMovements,
    kArmStreamMovement,
    kArmStreamMoveBones,
    kArmStreamMoveBone,
    kArmStreamFrames,
    kArmStreamFrame,
    kArmStreamEvents,
    kArmStreamEvent,
    kArmStreamPaths,
    // For a value under a key its record does not read. Everything nested in it gets this kind
    // too, so its contents are accepted without a look.
    kArmStreamSkip,
    kArmStreamKindCount
};

// The key's number is the shift, so kArmKeyZ, the seventh key, gives 1 << 6 = 64.
constexpr uint32_t armKeyBit(ArmKey k) { return 1u << k; }

// The keys each record kind reads (others are skipped as unknown).
const uint32_t kArmStreamKeys[kArmStreamKindCount] = {
    armKeyBit(kArmKeyArmatures) | armKeyBit(kArmKeyConfigFilePath),  // top
    0,
    armKeyBit(kArmKeyName) | armKeyBit(kArmKeyBones) | armKeyBit(kArmKeyMovements),  // armature
    0,
    armKeyBit(kArmKeyName) | armKeyBit(kArmKeyParent) | armKeyBit(kArmKeyZ) | armKeyBit(kArmKeyDisplays) |
        armKeyBit(kArmKeyDisplayIndex),  // bone
    0,
    armKeyBit(kArmKeyType) | armKeyBit(kArmKeyName),  // display
    0,
    armKeyBit(kArmKeyName) | armKeyBit(kArmKeyFrameCount) | armKeyBit(kArmKeyDuration) |
        armKeyBit(kArmKeyDurationTo) | armKeyBit(kArmKeyLoop) | armKeyBit(kArmKeyTweenEasing) |
        armKeyBit(kArmKeyBones) | armKeyBit(kArmKeyEvents),  // movement
    0,
    armKeyBit(kArmKeyName) | armKeyBit(kArmKeyFrames),  // movement bone
    0,
    armKeyBit(kArmKeyFrame) | armKeyBit(kArmKeyX) | armKeyBit(kArmKeyY) | armKeyBit(kArmKeyScaleX) |
        armKeyBit(kArmKeyScaleY) | armKeyBit(kArmKeyRotation) | armKeyBit(kArmKeyDisplayIndex) |
        armKeyBit(kArmKeyR) | armKeyBit(kArmKeyG) | armKeyBit(kArmKeyB) | armKeyBit(kArmKeyOpacity),  // frame
    0,
    armKeyBit(kArmKeyFrame) | armKeyBit(kArmKeyBone) | armKeyBit(kArmKeyName),  // event
    0,
    0,
};

// A handler for JSON events that builds the data as they come, with one Level per open array or
// object. A key is noted in the level, the next scalar is stored through it, and an opening
// bracket creates the entry it belongs to before its level is pushed. Rules that need a whole
// record wait for EndObject(), and those that need the whole armature for endArmature(). Returning
// false ends the parse without a reason. An object serves one text, since nothing resets it.
class ArmJsonStream {
public:
    explicit ArmJsonStream(CCArmatureFileData* out) : m_out(out) {}

    bool finished() const { return m_done; }

    // A null under a key the record reads is a fault, not an absence, just as the document way
    // finds it.
    bool Null() { return scalarOfNoField(); }
    bool Bool(bool b) {
        if (m_depth == 0) return false;
        Level& l = m_stack[m_depth - 1];
        if (l.kind == kArmStreamMovement && l.key == kArmKeyLoop) {
            movement().loop = b;
            return true;
        }
        return scalarOfNoField();
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(static_cast<int64_t>(u)); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) {
        // Past every range and past 1e7: a fault wherever the format reads it.
        if (u > static_cast<uint64_t>(INT64_MAX)) return scalarOfNoField();
        return integer(static_cast<int64_t>(u));
    }
    bool Double(double d) {
        if (m_depth == 0) return false;
        Level& l = m_stack[m_depth - 1];
        // A number with a fraction or an exponent is welcome only in the five float fields of a
        // key frame. frameNumber() gives null for its other keys, so 3.0 as a frame number is
        // refused here as it is in the document way.
        if (l.kind == kArmStreamFrame) {
            float* slot = frameNumber(l.key);
            if (slot) return number(d, slot);
        }
        return scalarOfNoField();  // integers only elsewhere
    }
    // Sent only when numbers are asked for as text, which none of the parses here do.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (m_depth == 0) return false;
        Level& l = m_stack[m_depth - 1];
        switch (l.kind) {
        case kArmStreamSkip:
            return true;
        case kArmStreamPaths:
            // The count is tested before the entry is added, so exactly kMaxConfigPaths entries
            // pass. Length and emptiness follow the same limits as Reader::read().
            if (n == 0 || n > 1024 || m_out->configFilePaths.size() >= CCArmatureDataReader::kMaxConfigPaths)
                return false;
            m_out->configFilePaths.emplace_back(s, n);
            return true;
        case kArmStreamArmature:
            if (l.key == kArmKeyName) return requiredName(s, n, &armature().name);
            break;
        case kArmStreamBone:
            if (l.key == kArmKeyName) return requiredName(s, n, &bone().name);
            if (l.key == kArmKeyParent) {
                // An empty parent is allowed and means a root bone, so requiredName() cannot be
                // used here.
                if (n > CCArmatureDataReader::kMaxNameBytes) return false;
                bone().parent.assign(s, n);
                return true;
            }
            break;
        case kArmStreamDisplay:
            if (l.key == kArmKeyName) return requiredName(s, n, &display().name);
            if (l.key == kArmKeyType) {
                // The length is compared first, so the five-byte compare cannot run past a shorter
                // text.
                if (n == 5 && std::memcmp(s, "frame", 5) == 0) display().kind = CCDisplayData::SpriteFrame;
                else if (n == 5 && std::memcmp(s, "image", 5) == 0) display().kind = CCDisplayData::Image;
                else return false;
                return true;
            }
            break;
        case kArmStreamMovement:
            if (l.key == kArmKeyName) return requiredName(s, n, &movement().name);
            break;
        case kArmStreamMoveBone:
            if (l.key == kArmKeyName) return requiredName(s, n, &moveBone().bone);
            break;
        case kArmStreamEvent:
            if (l.key == kArmKeyBone) return requiredName(s, n, &event().bone);
            if (l.key == kArmKeyName) return requiredName(s, n, &event().name);
            break;
        case kArmStreamTop:
        case kArmStreamFrame:
            break;
        default:
            return false;  // an entry of a list of records
        }
        return l.key < 0;  // an unknown key's text; else the wrong type
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        Level& l = m_stack[m_depth - 1];
        // Inside a skipped value no key is recorded, so repeats there are not noticed.
        if (l.kind == kArmStreamSkip) return true;
        int k = armKeyOf(s, n);
        // A key the format knows but this record does not read, such as "loop" in a bone, counts
        // as unknown. Reader would never ask for it there, so both ways ignore it.
        if (k < 0 || !(kArmStreamKeys[l.kind] & (1u << k))) {
            l.key = -1;
            return true;
        }
        if (l.seen & (1u << k)) return false;  // given twice: the document way takes the first
        l.seen |= 1u << k;
        l.key = k;
        return true;
    }
    bool StartObject() {
        if (m_depth == 0) return push(kArmStreamTop);
        Level& l = m_stack[m_depth - 1];
        switch (l.kind) {
        case kArmStreamSkip:
            return push(kArmStreamSkip);
        case kArmStreamArmatures:
            if (m_out->armatures.size() >= CCArmatureDataReader::kMaxArmatures) return false;
            m_out->armatures.emplace_back();
            // The map describes the armature being read; names from the previous one must not pass
            // as parents here.
            m_boneIndex.clear();
            return push(kArmStreamArmature);
        case kArmStreamBones:
            if (armature().bones.size() >= CCArmatureDataReader::kMaxBones) return false;
            armature().bones.emplace_back();
            // Back to "not given" for the new bone. -2 is free for that, because values from the
            // text start at -1.
            m_boneDisplayIndex = kCCDisplayIndexKeep;
            return push(kArmStreamBone);
        case kArmStreamDisplays:
            if (bone().displays.size() >= CCArmatureDataReader::kMaxDisplays) return false;
            bone().displays.emplace_back();
            return push(kArmStreamDisplay);
        case kArmStreamMovements: {
            std::vector<CCMovementData>& ms = armature().movements;
            if (ms.size() >= CCArmatureDataReader::kMaxMovements) return false;
            ms.emplace_back();
            // emplace_back may have moved the whole vector, so the pointer is taken afresh after
            // each one. Pointers to the bones and frames of an earlier movement are not used
            // again.
            m_movement = &ms.back();
            // 0 means no duration was given; the accepted range starts at 1, so the two cannot be
            // confused.
            m_duration = 0;
            return push(kArmStreamMovement);
        }
        case kArmStreamMoveBones: {
            std::vector<CCMovementBoneData>& bs = movement().bones;
            if (bs.size() >= CCArmatureDataReader::kMaxBones) return false;
            bs.emplace_back();
            m_moveBone = &bs.back();
            // Bones of a file often have similar numbers of key frames, so the last count is a
            // guess that saves regrowth. It affects memory only, and the list cap bounds it.
            if (m_frameHint) m_moveBone->frames.reserve(m_frameHint);
            return push(kArmStreamMoveBone);
        }
        case kArmStreamFrames: {
            std::vector<CCFrameData>& fs = moveBone().frames;
            if (fs.size() >= CCArmatureDataReader::kMaxKeyFrames) return false;
            fs.emplace_back();
            m_frame = &fs.back();
            return push(kArmStreamFrame);
        }
        case kArmStreamEvents: {
            std::vector<CCFrameEventData>& es = movement().events;
            if (es.size() >= CCArmatureDataReader::kMaxEvents) return false;
            es.emplace_back();
            return push(kArmStreamEvent);
        }
        case kArmStreamPaths:
            return false;
        default:
            // A record's member: the format has no record-valued key.
            return l.key < 0 && push(kArmStreamSkip);
        }
    }
    bool EndObject(rapidjson::SizeType) {
        // Copied out before the level is given up. The parent's level underneath still has its own
        // key and seen set, so reading goes on where it left off.
        Level l = m_stack[--m_depth];
        switch (l.kind) {
        case kArmStreamTop:
            // An empty list was refused by EndArray() and another type by the value events, so a
            // seen key means there is at least one armature.
            if (!(l.seen & armKeyBit(kArmKeyArmatures))) return false;
            m_out->configFilePathsGiven = (l.seen & armKeyBit(kArmKeyConfigFilePath)) != 0;
            // Set when the outermost object closes; without it the caller does not accept the
            // result.
            m_done = true;
            return true;
        case kArmStreamArmature:
            return has(l, kArmKeyName) && has(l, kArmKeyBones) && endArmature();
        case kArmStreamBone:
            return has(l, kArmKeyName) && endBone();
        case kArmStreamDisplay:
            return has(l, kArmKeyType) && has(l, kArmKeyName);
        case kArmStreamMovement:
            return has(l, kArmKeyName) && has(l, kArmKeyFrameCount) && endMovement();
        case kArmStreamMoveBone: {
            if (!has(l, kArmKeyName) || !has(l, kArmKeyFrames)) return false;
            m_frameHint = moveBone().frames.size();
            return true;
        }
        case kArmStreamFrame: {
            if (!has(l, kArmKeyFrame)) return false;
            const std::vector<CCFrameData>& fs = moveBone().frames;
            // Comparing each frame with the one before it is enough to prove the whole list
            // strictly ascending. Frames 0, 5, 5 fail at the third, because 5 < 5 is false.
            return fs.size() < 2 || fs[fs.size() - 2].frame < fs.back().frame;
        }
        case kArmStreamEvent:
            return has(l, kArmKeyFrame) && has(l, kArmKeyBone) && has(l, kArmKeyName);
        default:
            return true;  // skipped
        }
    }
    bool StartArray() {
        if (m_depth == 0) return false;  // the top level must be an object
        Level& l = m_stack[m_depth - 1];
        switch (l.kind) {
        case kArmStreamSkip:
            return push(kArmStreamSkip);
        case kArmStreamTop:
            if (l.key == kArmKeyArmatures) return push(kArmStreamArmatures);
            if (l.key == kArmKeyConfigFilePath) return push(kArmStreamPaths);
            break;
        case kArmStreamArmature:
            if (l.key == kArmKeyBones) return push(kArmStreamBones);
            if (l.key == kArmKeyMovements) return push(kArmStreamMovements);
            break;
        case kArmStreamBone:
            if (l.key == kArmKeyDisplays) return push(kArmStreamDisplays);
            break;
        case kArmStreamMovement:
            if (l.key == kArmKeyBones) return push(kArmStreamMoveBones);
            if (l.key == kArmKeyEvents) return push(kArmStreamEvents);
            break;
        case kArmStreamMoveBone:
            if (l.key == kArmKeyFrames) return push(kArmStreamFrames);
            break;
        case kArmStreamDisplay:
        case kArmStreamFrame:
        case kArmStreamEvent:
            break;
        default:
            return false;  // a list inside a list
        }
        // An array under an unknown key is skipped; under a key the record reads, it is of the
        // wrong type.
        return l.key < 0 && push(kArmStreamSkip);
    }
    bool EndArray(rapidjson::SizeType n) {
        ArmStreamKind kind = m_stack[--m_depth].kind;
        // Lists that must not be empty.
        if (kind == kArmStreamArmatures || kind == kArmStreamBones || kind == kArmStreamFrames) return n > 0;
        return true;
    }

private:
    struct Level {
        ArmStreamKind kind;
        int key;        // the member being read (-1: one the record does not read)
        uint32_t seen;  // the keys met so far
    };

    bool push(ArmStreamKind kind) {
        // Bounds the fixed array and, since ArmJsonScan recurses only after a successful push, its
        // recursion as well. Skipped values count too, so an unknown key cannot hide deeper
        // nesting.
        if (m_depth >= CCArmatureDataReader::kMaxJsonDepth) return false;
        m_stack[m_depth++] = Level{kind, -1, 0};
        return true;
    }
    static bool has(const Level& l, ArmKey k) { return (l.seen & armKeyBit(k)) != 0; }

    CCArmatureData& armature() { return m_out->armatures.back(); }
    CCBoneData& bone() { return armature().bones.back(); }
    CCDisplayData& display() { return bone().displays.back(); }
    // The records being read deepest down, kept at hand (each the last of
    // its list, which grows only when the next one starts).
    CCMovementData& movement() { return *m_movement; }
    CCMovementBoneData& moveBone() { return *m_moveBone; }
    CCFrameData& frame() { return *m_frame; }
    CCFrameEventData& event() { return movement().events.back(); }

    static bool requiredName(const char* s, size_t n, std::string* out) {
        if (n == 0 || n > CCArmatureDataReader::kMaxNameBytes) return false;
        out->assign(s, n);
        return true;
    }
    static bool number(double v, float* out) {
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return false;
        *out = static_cast<float>(v);
        return true;
    }
    // A value of a key the record reads but not of this type is a fault; of
    // an unknown key it is skipped.
    bool scalarOfNoField() const {
        if (m_depth == 0) return false;
        const Level& l = m_stack[m_depth - 1];
        if (l.kind == kArmStreamSkip) return true;
        // The kinds without keys are lists, as skipped values were handled above. A bare scalar in
        // a list of records or of paths is a fault.
        if (kArmStreamKeys[l.kind] == 0) return false;  // an entry of a list
        return l.key < 0;
    }
    float* frameNumber(int key) {
        CCFrameData& f = frame();
        switch (key) {
        case kArmKeyX: return &f.x;
        case kArmKeyY: return &f.y;
        case kArmKeyScaleX: return &f.scaleX;
        case kArmKeyScaleY: return &f.scaleY;
        case kArmKeyRotation: return &f.rotation;
        default: return nullptr;
        }
    }
    static bool inRange(int64_t v, int64_t lo, int64_t hi, int* out) {
        if (v < lo || v > hi) return false;
        *out = static_cast<int>(v);
        return true;
    }
    static bool channel(int64_t v, uint8_t* out) {
        if (v < 0 || v > 255) return false;
        *out = static_cast<uint8_t>(v);
        return true;
    }
    bool integer(int64_t v) {
        if (m_depth == 0) return false;
        Level& l = m_stack[m_depth - 1];
        // Only the format's widest bounds are known at this point. A frame of 12 in a movement of
        // 10 frames passes here and is refused in endMovement(), because "frame_count" may come
        // later in the text.
        const int64_t kLastFrame = CCArmatureDataReader::kMaxFrameCount - 1;
        // The upper bounds that hang on other records (frame counts,
        // display counts) are checked when those are known.
        const int64_t kLastDisplay = static_cast<int64_t>(CCArmatureDataReader::kMaxDisplays) - 1;
        switch (l.kind) {
        case kArmStreamFrame: {
            CCFrameData& f = frame();
            switch (l.key) {
            case kArmKeyFrame: return inRange(v, 0, kLastFrame, &f.frame);
            case kArmKeyDisplayIndex: return inRange(v, -1, kLastDisplay, &f.displayIndex);
            case kArmKeyR: return channel(v, &f.r);
            case kArmKeyG: return channel(v, &f.g);
            case kArmKeyB: return channel(v, &f.b);
            case kArmKeyOpacity: return channel(v, &f.opacity);
            default:
                // A whole number is also valid for a float field, so "x": 5 is stored as 5.0 under
                // the same limit as any other number.
                if (float* slot = frameNumber(l.key)) return number(static_cast<double>(v), slot);
                break;
            }
            break;
        }
        case kArmStreamBone:
            if (l.key == kArmKeyZ) return inRange(v, -100000, 100000, &bone().zOrder);
            // Kept aside rather than written to the bone, because the bone's displays may not have
            // been read yet.
            if (l.key == kArmKeyDisplayIndex) return inRange(v, -1, kLastDisplay, &m_boneDisplayIndex);
            break;
        case kArmStreamMovement: {
            CCMovementData& m = movement();
            switch (l.key) {
            case kArmKeyFrameCount: return inRange(v, 1, CCArmatureDataReader::kMaxFrameCount, &m.frameCount);
            case kArmKeyDuration: return inRange(v, 1, 10 * CCArmatureDataReader::kMaxFrameCount, &m_duration);
            case kArmKeyDurationTo: return inRange(v, 0, CCArmatureDataReader::kMaxFrameCount, &m.durationTo);
            case kArmKeyTweenEasing: return inRange(v, kCCTweenLinear, kCCTweenEaseInOut, &m.tweenEasing);
            default: break;
            }
            break;
        }
        case kArmStreamEvent:
            if (l.key == kArmKeyFrame) return inRange(v, 0, kLastFrame, &event().frame);
            break;
        default:
            break;
        }
        // What is left is either an unknown key, whose value is skipped, or an integer where
        // another type belongs, which is a fault.
        return scalarOfNoField();
    }

    bool endBone() {
        CCBoneData& b = bone();
        // Looked up before the bone itself is entered, so a bone naming itself or a later bone as
        // parent is refused.
        if (!b.parent.empty() && !m_boneIndex.count(b.parent)) return false;
        int last = static_cast<int>(b.displays.size()) - 1;
        if (m_boneDisplayIndex != kCCDisplayIndexKeep) {
            // With two displays last is 1, so an index of 2 fails here though it passed the wide
            // check. Without displays last is -1 and only -1 passes.
            if (m_boneDisplayIndex > last) return false;
            b.defaultDisplay = m_boneDisplayIndex;
        } else {
            b.defaultDisplay = b.displays.empty() ? -1 : 0;
        }
        // emplace() reports false for a name already present, so the insertion doubles as the
        // check for duplicates. The bone is already in the list, hence the size less one as its
        // position.
        return m_boneIndex.emplace(b.name, armature().bones.size() - 1).second;
    }
    bool endMovement() {
        CCMovementData& m = movement();
        // Resolved at the end of the record, when "frame_count" is known whatever the order of the
        // keys.
        m.duration = m_duration ? m_duration : m.frameCount;
        // Key frames ascend strictly from 0 on: the last one bounds them all.
        for (const CCMovementBoneData& mb : m.bones)
            if (mb.frames.back().frame >= m.frameCount) return false;
        for (const CCFrameEventData& e : m.events)
            if (e.frame >= m.frameCount) return false;
        // The same stable order as in Reader::readMovement(); without it the two ways would give
        // different data for one file.
        if (m.events.size() > 1)
            std::stable_sort(m.events.begin(), m.events.end(),
                             [](const CCFrameEventData& l, const CCFrameEventData& r) { return l.frame < r.frame; });
        return true;
    }
    // The checks across the armature's records (its bones may come after
    // its movements in the text).
    bool endArmature() {
        const CCArmatureData& a = armature();
        // The current armature is the last in the list, so the loop stops one short of it. The
        // list is short enough to search directly.
        for (size_t i = 0; i + 1 < m_out->armatures.size(); ++i)
            if (m_out->armatures[i].name == a.name) return false;
        m_movementNames.clear();
        for (const CCMovementData& m : a.movements) {
            if (!m_movementNames.insert(m.name).second) return false;
            // Cleared per movement and sized by the complete bone list, which is known only now
            // that the armature has closed.
            m_boneKeyed.assign(a.bones.size(), 0);
            for (const CCMovementBoneData& mb : m.bones) {
                auto found = m_boneIndex.find(mb.bone);
                // Refuses an entry for a bone the armature does not have and a second entry for
                // the same bone in one movement.
                if (found == m_boneIndex.end() || m_boneKeyed[found->second]) return false;
                m_boneKeyed[found->second] = 1;
                int last = static_cast<int>(a.bones[found->second].displays.size()) - 1;
                // integer() already refused an index above kMaxDisplays - 1, so for a bone with
                // the full number of displays the walk over its frames could find nothing.
                if (last < static_cast<int>(CCArmatureDataReader::kMaxDisplays) - 1)  // else none can be past it
                    for (const CCFrameData& f : mb.frames)
                        if (f.displayIndex > last) return false;
            }
            for (const CCFrameEventData& e : m.events)
                if (!m_boneIndex.count(e.bone)) return false;
        }
        return true;
    }

    CCArmatureFileData* m_out;
    // push() stops at this size, so m_depth never exceeds it; m_stack[m_depth - 1] is the
    // innermost open value.
    Level m_stack[CCArmatureDataReader::kMaxJsonDepth];
    int m_depth = 0;
    bool m_done = false;
    int m_boneDisplayIndex = kCCDisplayIndexKeep;  // of the bone being read; keep: not given
    int m_duration = 0;                            // of the movement being read; 0: not given
    CCMovementData* m_movement = nullptr;
    CCMovementBoneData* m_moveBone = nullptr;
    CCFrameData* m_frame = nullptr;
    size_t m_frameHint = 0;                        // key frames of the last movement bone
    std::unordered_map<std::string, size_t> m_boneIndex;  // the armature's bones read so far
    std::vector<char> m_boneKeyed;
    std::unordered_set<std::string> m_movementNames;
};

// A quicker scanner for the usual text (every byte ASCII): the same events,
// in the same order and with the same values as the reader above gives the
// stream. It reads the text without changing it and takes a subset of what
// that reader takes: a text with a backslash in a string, or anything it
// does not know, is not taken (the reader then parses the same text).
// Numbers of the plain forms (at most 9 integer digits, at most 15 digits
// in all, no exponent) are worked out here as that reader works them out
// (the digits as one whole number, divided by a power of ten, exact up to
// 10^15); any other number is handed to that reader itself.
class ArmJsonScan {
public:
    // text must end in a NUL and have at least four of them after its last byte, because the scan
    // tests for the end by meeting one and compares whole words near it.
    ArmJsonScan(const char* text, ArmJsonStream* out) : m_p(text), m_out(out) {}

    bool run() {
        skipSpace();
        if (*m_p != '{') return false;  // the top level must be an object
        if (!object()) return false;
        skipSpace();
        // The caller has made sure the text holds no NUL of its own, so this one marks the real
        // end and anything else is left-over text.
        return *m_p == '\0';
    }

private:
    void skipSpace() {
        while (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t') ++m_p;
    }
    // After the opening quote: a text without escapes or control bytes.
    bool text(const char** s, rapidjson::SizeType* n) {
        const char* start = m_p;
        for (;;) {
            unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') break;
            // The terminating NUL is below 0x20 too, so a string without a closing quote stops
            // here instead of running out of the buffer.
            if (c == '\\' || c < 0x20) return false;
            ++m_p;
        }
        *s = start;
        *n = static_cast<rapidjson::SizeType>(m_p - start);
        ++m_p;
        return true;
    }
    bool value() {
        switch (*m_p) {
        case '{':
            return object();
        case '[':
            return array();
        case '"': {
            ++m_p;
            const char* s;
            rapidjson::SizeType n;
            // The pointers go straight into the text buffer and are not terminated there. The
            // stream copies what it keeps and uses the length.
            return text(&s, &n) && m_out->String(s, n, false);
        }
        case 't':
            if (std::memcmp(m_p, "true", 4) != 0) return false;
            m_p += 4;
            return m_out->Bool(true);
        case 'f':
            // Five bytes may be read here. If the f is the last byte of the text, the other four
            // are the padding.
            if (std::memcmp(m_p, "false", 5) != 0) return false;
            m_p += 5;
            return m_out->Bool(false);
        case 'n':
            if (std::memcmp(m_p, "null", 4) != 0) return false;
            m_p += 4;
            return m_out->Null();
        default:
            // Anything that starts no other value, the end of the text included, goes to number(),
            // which refuses what is not a digit or a minus sign.
            return number();
        }
    }
    bool object() {
        ++m_p;
        // Announced before the members are read, so the stream can refuse the nesting before the
        // next recursion.
        if (!m_out->StartObject()) return false;
        skipSpace();
        rapidjson::SizeType members = 0;
        if (*m_p == '}') {
            ++m_p;
            return m_out->EndObject(0);
        }
        for (;;) {
            if (*m_p != '"') return false;
            ++m_p;
            const char* s;
            rapidjson::SizeType n;
            if (!text(&s, &n) || !m_out->Key(s, n, false)) return false;
            skipSpace();
            if (*m_p != ':') return false;
            ++m_p;
            skipSpace();
            if (!value()) return false;
            ++members;
            skipSpace();
            if (*m_p == ',') {
                ++m_p;
                // The loop then expects a quote, so a comma directly before the closing brace is
                // refused, as JSON demands.
                skipSpace();
                continue;
            }
            if (*m_p != '}') return false;
            ++m_p;
            return m_out->EndObject(members);
        }
    }
    bool array() {
        ++m_p;
        if (!m_out->StartArray()) return false;
        skipSpace();
        rapidjson::SizeType entries = 0;
        if (*m_p == ']') {
            ++m_p;
            // The count matters here: the stream refuses a list that must not be empty by looking
            // at it.
            return m_out->EndArray(0);
        }
        for (;;) {
            if (!value()) return false;
            ++entries;
            skipSpace();
            if (*m_p == ',') {
                ++m_p;
                skipSpace();
                continue;
            }
            if (*m_p != ']') return false;
            ++m_p;
            return m_out->EndArray(entries);
        }
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    bool number() {
        static const double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char* p = m_p;
        bool minus = *p == '-';
        if (minus) ++p;
        // A lone minus sign ends here too. false only means the scan does not take the text;
        // rapidjson's reader gets the final word.
        if (!isDigit(*p)) return false;
        uint64_t whole = 0;
        int digits = 0;
        if (*p == '0') {
            ++p;
            // "01" (a fault) and a bare "-0" are the reader's; "-0.25" is ours.
            if (isDigit(*p) || (minus && *p != '.')) return otherNumber();
        } else {
            while (isDigit(*p)) {
                whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
                // The tenth digit hands the number over, so whole stays below 10^9 at this point.
                // m_p still stands at the number's first character, where otherNumber() starts
                // again.
                if (++digits > 9) return otherNumber();
            }
        }
        if (*p != '.') {
            if (*p == 'e' || *p == 'E') return otherNumber();
            m_p = p;
            return m_out->Int64(minus ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole));
        }
        ++p;
        if (!isDigit(*p)) return false;
        int fraction = 0;
        while (isDigit(*p)) {
            whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
            ++fraction;
            // At most 15 digits keep whole below 10^15, which a double holds exactly, and fraction
            // within the table, whose last index is 15. A zero before the point is not counted, so
            // "0." may have 15 digits after it.
            if (digits + fraction > 15) return otherNumber();
        }
        if (*p == 'e' || *p == 'E') return otherNumber();
        m_p = p;
        // For "-12.50" whole is 1250 and fraction is 2, so 1250 / 100 gives 12.5, and the sign
        // follows. Both operands are exact, so only the division rounds.
        double d = static_cast<double>(whole) / kPow10[fraction];
        return m_out->Double(minus ? -d : d);
    }
    // The value as the reader parses it.
    struct Catch {
        // Passes on the one number that is parsed and refuses any other event, so nothing but a
        // number can reach the stream by this route.
        ArmJsonStream* out;
        bool Null() { return false; }
        bool Bool(bool) { return false; }
        bool Int(int i) { return out->Int(i); }
        bool Uint(unsigned u) { return out->Uint(u); }
        bool Int64(int64_t i) { return out->Int64(i); }
        bool Uint64(uint64_t u) { return out->Uint64(u); }
        bool Double(double d) { return out->Double(d); }
        bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
        bool String(const char*, rapidjson::SizeType, bool) { return false; }
        bool StartObject() { return false; }
        bool Key(const char*, rapidjson::SizeType, bool) { return false; }
        bool EndObject(rapidjson::SizeType) { return false; }
        bool StartArray() { return false; }
        bool EndArray(rapidjson::SizeType) { return false; }
    };
    bool otherNumber() {
        Catch c{m_out};
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
        rapidjson::StringStream in(m_p);
        // The flag lets the reader stop after one value, although more text follows. For "01" it
        // takes just the 0, and the calling object or array then refuses at the 1.
        if (reader.Parse<rapidjson::kParseStopWhenDoneFlag>(in, c).IsError()) return false;
        // Tell() counts from m_p, where the stream was opened, so this lands on the first
        // character after the number.
        m_p += in.Tell();
        return true;
    }

    const char* m_p;
    ArmJsonStream* m_out;
};

// Streams a padded copy of a text (as fastJsonParse takes it) into *out;
// false when the stream does not take the text (out is then partly filled).
template <unsigned Flags>
bool armStreamJsonAs(char* text, CCArmatureFileData* out) {
    ArmJsonStream stream(out);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
    rapidjson::InsituStringStream in(text);
    // The parse changes text as it goes, so the buffer cannot be read as the original afterwards.
    // finished() additionally demands that the outermost object was closed.
    return !reader.Parse<Flags | rapidjson::kParseInsituFlag>(in, stream).IsError() && stream.finished();
}

bool armStreamJson(char* padded, bool ascii, CCArmatureFileData* out) {
    if (ascii) {
        // The scan gets a stream of its own: a failed attempt leaves levels and records behind, so
        // the data is emptied and the next attempt starts with a fresh stream. The text itself is
        // untouched and can be parsed again.
        ArmJsonStream stream(out);
        if (ArmJsonScan(padded, &stream).run() && stream.finished()) return true;
        *out = CCArmatureFileData();
    }
    // The same skipping as in fastJsonParse(), so that both JSON ways begin at the same byte. For
    // ASCII text none of the tests can match.
    size_t skipped = 0;
    if (static_cast<unsigned char>(padded[skipped]) == 0xEFu) ++skipped;
    if (static_cast<unsigned char>(padded[skipped]) == 0xBBu) ++skipped;
    if (static_cast<unsigned char>(padded[skipped]) == 0xBFu) ++skipped;
    return ascii ? armStreamJsonAs<rapidjson::kParseNoFlags>(padded + skipped, out)
                 : armStreamJsonAs<rapidjson::kParseValidateEncodingFlag>(padded + skipped, out);
}

// The padded copy both JSON ways parse in place: the UTF-8 check reads a
// cut-off sequence's missing bytes (up to three) past the end.
void armPaddedCopy(const std::string& text, std::unique_ptr<char[]>* buffer, ArmTextFacts* facts) {
    buffer->reset(new char[text.size() + 4]);
    *facts = armTextPass(text.data(), text.size(), buffer->get());
    // These bytes also terminate the text, which the in-place parse and the scan need in order to
    // find its end.
    std::memset(buffer->get() + text.size(), 0, 4);
}

}  // namespace

CCArmatureDataReader::Form CCArmatureDataReader::formForFile(const std::string& fileName) {
    if (fileName.size() >= 4) {
        std::string ext = fileName.substr(fileName.size() - 4);
        // Upper and lower case are alike, so "HERO.XML" is read as XML. Other extensions, and
        // names shorter than four characters, fall through to JSON.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".xml") return Xml;
    }
    return Json;
}

// The document way of either form.
static bool armParseDocument(CCArmatureDataReader::Form form, const std::string& text, CCArmatureFileData* out,
                             std::string* error) {
    using R = CCArmatureDataReader;
    *out = CCArmatureFileData();
    // Lets the rest of the function write *error without asking whether the caller wanted the
    // text.
    std::string ignored;
    if (!error) error = &ignored;
    if (text.size() > R::kMaxFileBytes) {
        *error = "the file is larger than " + std::to_string(R::kMaxFileBytes) + " bytes";
        return false;
    }
    // Both readers are declared out here so that the error text is still there after the branch
    // that used one of them.
    Reader<JsonRecord> reader;
    Reader<XmlRecord> xmlReader;
    uint64_t sourceHash = 0;
    CCArmatureFileData data;
    bool ok = false;
    if (form == R::Json) {
        // First one in-situ parse of a padded copy (the document's strings
        // point into it), nesting bounded during the parse.
        std::unique_ptr<char[]> buffer;
        rapidjson::Document doc;
        ArmTextFacts facts;
        bool parsed = fastJsonParse(text, &buffer, &doc, &facts);
        // A NUL ends a parse but not the nesting scan. A refused text (rare)
        // takes the careful way, which words the fault: the nesting scan of
        // the whole text, then a full parse of the text as it is.
        bool nul = facts.nul;
        // The hash comes from the original text, taken before the in-place parse changes the copy.
        // It therefore equals contentHash() of the same text.
        sourceHash = facts.hash;
        if (!parsed || nul) {
            // A text that parsed and has no NUL was already held to the limit by the parse, so
            // only the other cases need the scan.
            if (jsonDepth(text.data(), text.size(), R::kMaxJsonDepth) > R::kMaxJsonDepth) {
                *error = "nesting deeper than " + std::to_string(R::kMaxJsonDepth) + " levels";
                return false;
            }
        }
        if (!parsed) {
            buffer.reset();
            // Drops whatever the document holds from the first attempt before it is filled again,
            // as its strings would point into the buffer just freed.
            doc.SetNull();
            doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
            if (doc.HasParseError()) {
                *error = std::string("not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                         " at offset " + std::to_string(doc.GetErrorOffset()) + ")";
                return false;
            }
            numberJsonKeys(&doc);  // nesting checked above: at most 32 levels
        }
        // An array or a plain value is valid JSON but has no members, and JsonRecord may be built
        // only from an object.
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
    // The partly filled data is a local and is thrown away here, so the caller is left with the
    // empty value set at the start.
    if (!ok) {
        *error = form == R::Json ? reader.error : xmlReader.error;
        return false;
    }
    data.sourceBytes = text.size();
    // XML has no pass over the text that could supply the hash on the way, so it is worked out
    // here. Both forms use the same function.
    data.sourceHash = form == R::Json ? sourceHash : R::contentHash(text.data(), text.size());
    *out = std::move(data);
    return true;
}

// The JSON form: the streamed way (when asked), then the document way (when
// asked) for a text the stream did not take.
static bool armParseJsonWays(bool streamed, bool document, const std::string& text, CCArmatureFileData* out,
                             std::string* error) {
    using R = CCArmatureDataReader;
    if (!streamed) return armParseDocument(R::Json, text, out, error);
    *out = CCArmatureFileData();
    std::string ignored;
    if (!error) error = &ignored;
    if (text.size() > R::kMaxFileBytes) {
        *error = "the file is larger than " + std::to_string(R::kMaxFileBytes) + " bytes";
        return false;
    }
    // One in-place parse of a padded copy straight into the data.
    std::unique_ptr<char[]> buffer;
    ArmTextFacts facts;
    armPaddedCopy(text, &buffer, &facts);
    CCArmatureFileData data;
    // A text with a NUL goes to the document way, whose nesting check covers the bytes after it as
    // well.
    if (!facts.nul && armStreamJson(buffer.get(), facts.ascii, &data)) {
        data.sourceBytes = text.size();
        data.sourceHash = facts.hash;
        *out = std::move(data);
        return true;
    }
    if (!document) {
        *error = "not taken by the streamed read";
        return false;
    }
    // The copy may have been changed by the in-place parse and is of no more use. Freeing it first
    // keeps two copies of a large text from existing at once, as the document way makes its own.
    buffer.reset();
    return armParseDocument(R::Json, text, out, error);
}

bool CCArmatureDataReader::parse(Form form, const std::string& text, CCArmatureFileData* out, std::string* error) {
    // With both flags set, a faulty JSON text is read more than once, while a good one is normally
    // finished by the stream.
    return form == Json ? armParseJsonWays(true, true, text, out, error) : armParseDocument(Xml, text, out, error);
}

bool CCArmatureDataReader::parseJsonWay(JsonWay way, const std::string& text, CCArmatureFileData* out,
                                        std::string* error) {
    // Exactly one of the two flags is set for either named way, so there is no falling back and
    // each way can be compared with the other on the same text.
    return armParseJsonWays(way == JsonStreamed, way == JsonDocument, text, out, error);
}

uint64_t CCArmatureDataReader::contentHash(const char* data, size_t size) {
    // Without a copy target this only reads the text. It is the same pass the parses use, so the
    // result can be compared with a stored sourceHash.
    return armTextPass(data, size, nullptr).hash;
}

}  // namespace engine
