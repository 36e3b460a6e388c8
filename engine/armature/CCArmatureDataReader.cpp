#include "engine/armature/CCArmatureDataReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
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

// ---- the adapter both forms implement

enum Got { Absent, Ok, Wrong };
const size_t kWhole = static_cast<size_t>(-1);

class Source {
public:
    virtual ~Source() = default;
    virtual Got str(const char* key, std::string* out) const = 0;
    // integer: the value must be a whole number.
    virtual Got num(const char* key, bool integer, double* out) const = 0;
    virtual Got flag(const char* key, bool* out) const = 0;
    // The records of a list (JSON: an array of objects; XML: the child
    // elements named after the list). On Wrong, *bad is the index of the
    // entry of the wrong type, or kWhole when the value is no list at all.
    // More than max entries: Ok with *tooMany set (and nothing in *out).
    virtual Got list(const char* key, size_t max, std::vector<std::unique_ptr<Source>>* out, size_t* bad,
                     bool* tooMany) const = 0;
    // A list of texts (JSON: an array of strings; XML: child elements with a
    // "path" attribute); the same conventions.
    virtual Got strings(const char* key, size_t max, std::vector<std::string>* out, size_t* bad,
                        bool* tooMany) const = 0;
};

// ---- JSON

class JsonSource : public Source {
public:
    explicit JsonSource(const rapidjson::Value& v) : m_v(v) {}

    const rapidjson::Value* find(const char* key) const {
        auto it = m_v.FindMember(key);
        return it == m_v.MemberEnd() ? nullptr : &it->value;
    }
    Got str(const char* key, std::string* out) const override {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsString()) return Wrong;
        out->assign(v->GetString(), v->GetStringLength());
        return Ok;
    }
    Got num(const char* key, bool integer, double* out) const override {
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
    Got flag(const char* key, bool* out) const override {
        const rapidjson::Value* v = find(key);
        if (!v) return Absent;
        if (!v->IsBool()) return Wrong;
        *out = v->GetBool();
        return Ok;
    }
    Got list(const char* key, size_t max, std::vector<std::unique_ptr<Source>>* out, size_t* bad,
             bool* tooMany) const override {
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
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
            if (!(*v)[i].IsObject()) {
                *bad = i;
                return Wrong;
            }
            out->emplace_back(new JsonSource((*v)[i]));
        }
        return Ok;
    }
    Got strings(const char* key, size_t max, std::vector<std::string>* out, size_t* bad,
                bool* tooMany) const override {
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
    const rapidjson::Value& m_v;
};

// ---- XML

const char* elementForList(const char* key) {
    static const char* const kPairs[][2] = {{"armatures", "armature"}, {"bones", "bone"},   {"displays", "display"},
                                             {"movements", "movement"}, {"frames", "frame"}, {"events", "event"},
                                             {"config_file_path", "config_file_path"}};
    for (const auto& p : kPairs)
        if (std::string(p[0]) == key) return p[1];
    return key;
}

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

class XmlSource : public Source {
public:
    explicit XmlSource(const tinyxml2::XMLElement* e) : m_e(e) {}

    Got str(const char* key, std::string* out) const override {
        const char* v = m_e->Attribute(key);
        if (!v) return Absent;
        *out = v;
        return Ok;
    }
    Got num(const char* key, bool integer, double* out) const override {
        const char* v = m_e->Attribute(key);
        if (!v) return Absent;
        return parseWhole(v, integer, out) ? Ok : Wrong;
    }
    Got flag(const char* key, bool* out) const override {
        const char* v = m_e->Attribute(key);
        if (!v) return Absent;
        std::string s(v);
        if (s == "true" || s == "1") *out = true;
        else if (s == "false" || s == "0") *out = false;
        else return Wrong;
        return Ok;
    }
    Got list(const char* key, size_t max, std::vector<std::unique_ptr<Source>>* out, size_t* bad,
             bool* tooMany) const override {
        const char* name = elementForList(key);
        bool any = false;
        for (const tinyxml2::XMLElement* c = m_e->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
            any = true;
            if (out->size() >= max) {
                out->clear();
                *tooMany = true;
                return Ok;
            }
            out->emplace_back(new XmlSource(c));
        }
        return any ? Ok : Absent;
    }
    Got strings(const char* key, size_t max, std::vector<std::string>* out, size_t* bad,
                bool* tooMany) const override {
        const char* name = elementForList(key);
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

// ---- the one reader

class Reader {
public:
    std::string error;

    bool read(const Source& root, CCArmatureFileData* out) {
        std::vector<std::unique_ptr<Source>> armatures;
        if (!reqList(root, "", "armatures", CCArmatureDataReader::kMaxArmatures, &armatures)) return false;
        std::set<std::string> names;
        for (size_t i = 0; i < armatures.size(); ++i) {
            std::string where = "armatures[" + std::to_string(i) + "]";
            CCArmatureData a;
            if (!readArmature(*armatures[i], where, &a)) return false;
            if (!names.insert(a.name).second) return fail(where, "armature name '" + a.name + "' is used twice");
            out->armatures.push_back(std::move(a));
        }
        size_t bad = 0;
        bool tooMany = false;
        std::vector<std::string> paths;
        Got g = root.strings("config_file_path", CCArmatureDataReader::kMaxConfigPaths, &paths, &bad, &tooMany);
        if (g == Wrong)
            return fail("", bad == kWhole ? "'config_file_path' must be a list of texts"
                                          : "config_file_path[" + std::to_string(bad) + "] must be a text");
        if (tooMany)
            return fail("", "'config_file_path' has more than " + std::to_string(CCArmatureDataReader::kMaxConfigPaths) +
                                " entries");
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i].empty() || paths[i].size() > 1024)
                return fail("", "config_file_path[" + std::to_string(i) + "] must be a non-empty path");
        out->configFilePaths = std::move(paths);
        return true;
    }

private:
    bool fail(const std::string& where, const std::string& what) {
        error = where.empty() ? what : where + ": " + what;
        return false;
    }

    static std::string q(const char* key) { return std::string("'") + key + "'"; }

    bool name(const Source& s, const std::string& where, const char* key, bool required, std::string* out) {
        Got g = s.str(key, out);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong) return fail(where, q(key) + " must be a text");
        if (required && out->empty()) return fail(where, q(key) + " must not be empty");
        if (out->size() > CCArmatureDataReader::kMaxNameBytes)
            return fail(where, q(key) + " is longer than " + std::to_string(CCArmatureDataReader::kMaxNameBytes) +
                                   " bytes");
        return true;
    }

    bool integer(const Source& s, const std::string& where, const char* key, bool required, long long lo,
                 long long hi, int* out) {
        double v = 0;
        Got g = s.num(key, true, &v);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong) return fail(where, q(key) + " must be an integer");
        if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
            return fail(where, q(key) + " is out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
        *out = static_cast<int>(v);
        return true;
    }

    bool number(const Source& s, const std::string& where, const char* key, float* out) {
        double v = 0;
        Got g = s.num(key, false, &v);
        if (g == Absent) return true;
        if (g == Wrong) return fail(where, q(key) + " must be a number");
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return fail(where, q(key) + " is out of range");
        *out = static_cast<float>(v);
        return true;
    }

    bool boolean(const Source& s, const std::string& where, const char* key, bool* out) {
        Got g = s.flag(key, out);
        if (g == Wrong) return fail(where, q(key) + " must be true or false");
        return true;
    }

    // required: absent is a fault, and so is an empty list.
    bool readList(const Source& s, const std::string& where, const char* key, size_t max, bool required,
                  std::vector<std::unique_ptr<Source>>* out) {
        size_t bad = 0;
        bool tooMany = false;
        Got g = s.list(key, max, out, &bad, &tooMany);
        if (g == Absent) return required ? fail(where, q(key) + " is missing") : true;
        if (g == Wrong)
            return fail(where, bad == kWhole ? q(key) + " must be a list of records"
                                             : std::string(key) + "[" + std::to_string(bad) + "] must be a record");
        if (tooMany) return fail(where, q(key) + " has more than " + std::to_string(max) + " entries");
        if (required && out->empty()) return fail(where, q(key) + " is empty");
        return true;
    }
    bool reqList(const Source& s, const std::string& where, const char* key, size_t max,
                 std::vector<std::unique_ptr<Source>>* out) {
        return readList(s, where, key, max, true, out);
    }
    bool optList(const Source& s, const std::string& where, const char* key, size_t max,
                 std::vector<std::unique_ptr<Source>>* out) {
        return readList(s, where, key, max, false, out);
    }

    bool readArmature(const Source& s, const std::string& where, CCArmatureData* a) {
        if (!name(s, where, "name", true, &a->name)) return false;
        std::vector<std::unique_ptr<Source>> bones;
        if (!reqList(s, where, "bones", CCArmatureDataReader::kMaxBones, &bones)) return false;
        for (size_t i = 0; i < bones.size(); ++i) {
            std::string w = where + ".bones[" + std::to_string(i) + "]";
            CCBoneData b;
            if (!readBone(*bones[i], w, *a, &b)) return false;
            a->bones.push_back(std::move(b));
        }
        std::vector<std::unique_ptr<Source>> movements;
        if (!optList(s, where, "movements", CCArmatureDataReader::kMaxMovements, &movements)) return false;
        for (size_t i = 0; i < movements.size(); ++i) {
            std::string w = where + ".movements[" + std::to_string(i) + "]";
            CCMovementData m;
            if (!readMovement(*movements[i], w, *a, &m)) return false;
            if (a->movement(m.name)) return fail(w, "movement name '" + m.name + "' is used twice");
            a->movements.push_back(std::move(m));
        }
        return true;
    }

    bool readBone(const Source& s, const std::string& where, const CCArmatureData& a, CCBoneData* b) {
        if (!name(s, where, "name", true, &b->name)) return false;
        if (a.bone(b->name)) return fail(where, "bone name '" + b->name + "' is used twice");
        if (!name(s, where, "parent", false, &b->parent)) return false;
        if (!b->parent.empty() && !a.bone(b->parent))
            return fail(where, "'parent' names no bone defined before it ('" + b->parent + "')");
        if (!integer(s, where, "z", false, -100000, 100000, &b->zOrder)) return false;
        std::vector<std::unique_ptr<Source>> displays;
        if (!optList(s, where, "displays", CCArmatureDataReader::kMaxDisplays, &displays)) return false;
        for (size_t i = 0; i < displays.size(); ++i) {
            std::string w = where + ".displays[" + std::to_string(i) + "]";
            CCDisplayData d;
            std::string type;
            if (!name(*displays[i], w, "type", true, &type)) return false;
            if (type == "frame")
                d.kind = CCDisplayData::SpriteFrame;
            else if (type == "image")
                d.kind = CCDisplayData::Image;
            else
                return fail(w, "'type' must be \"frame\" or \"image\"");
            if (!name(*displays[i], w, "name", true, &d.name)) return false;
            b->displays.push_back(std::move(d));
        }
        b->defaultDisplay = b->displays.empty() ? -1 : 0;
        int last = static_cast<int>(b->displays.size()) - 1;
        if (!integer(s, where, "display_index", false, -1, last, &b->defaultDisplay)) return false;
        return true;
    }

    bool readMovement(const Source& s, const std::string& where, const CCArmatureData& a, CCMovementData* m) {
        if (!name(s, where, "name", true, &m->name)) return false;
        if (!integer(s, where, "frame_count", true, 1, CCArmatureDataReader::kMaxFrameCount, &m->frameCount))
            return false;
        m->duration = m->frameCount;
        if (!integer(s, where, "duration", false, 1, 10 * CCArmatureDataReader::kMaxFrameCount, &m->duration))
            return false;
        if (!integer(s, where, "duration_to", false, 0, CCArmatureDataReader::kMaxFrameCount, &m->durationTo))
            return false;
        if (!boolean(s, where, "loop", &m->loop)) return false;
        if (!integer(s, where, "tween_easing", false, kCCTweenLinear, kCCTweenEaseInOut, &m->tweenEasing))
            return false;

        std::vector<std::unique_ptr<Source>> bones;
        if (!optList(s, where, "bones", CCArmatureDataReader::kMaxBones, &bones)) return false;
        for (size_t i = 0; i < bones.size(); ++i) {
            std::string w = where + ".bones[" + std::to_string(i) + "]";
            CCMovementBoneData mb;
            if (!name(*bones[i], w, "name", true, &mb.bone)) return false;
            const CCBoneData* bone = a.bone(mb.bone);
            if (!bone) return fail(w, "'name' names no bone of the armature ('" + mb.bone + "')");
            for (const CCMovementBoneData& other : m->bones)
                if (other.bone == mb.bone) return fail(w, "bone '" + mb.bone + "' has two key-frame lists");
            std::vector<std::unique_ptr<Source>> frames;
            if (!reqList(*bones[i], w, "frames", CCArmatureDataReader::kMaxKeyFrames, &frames)) return false;
            for (size_t k = 0; k < frames.size(); ++k) {
                std::string fw = w + ".frames[" + std::to_string(k) + "]";
                const Source& f = *frames[k];
                CCFrameData fd;
                if (!integer(f, fw, "frame", true, 0, m->frameCount - 1, &fd.frame)) return false;
                if (!mb.frames.empty() && fd.frame <= mb.frames.back().frame)
                    return fail(fw, "'frame' must be greater than the previous key frame's");
                if (!number(f, fw, "x", &fd.x) || !number(f, fw, "y", &fd.y) || !number(f, fw, "scale_x", &fd.scaleX) ||
                    !number(f, fw, "scale_y", &fd.scaleY) || !number(f, fw, "rotation", &fd.rotation))
                    return false;
                int last = static_cast<int>(bone->displays.size()) - 1;
                if (!integer(f, fw, "display_index", false, -1, last, &fd.displayIndex)) return false;
                int r = 255, g = 255, b = 255, o = 255;
                if (!integer(f, fw, "r", false, 0, 255, &r) || !integer(f, fw, "g", false, 0, 255, &g) ||
                    !integer(f, fw, "b", false, 0, 255, &b) || !integer(f, fw, "opacity", false, 0, 255, &o))
                    return false;
                fd.r = static_cast<uint8_t>(r);
                fd.g = static_cast<uint8_t>(g);
                fd.b = static_cast<uint8_t>(b);
                fd.opacity = static_cast<uint8_t>(o);
                mb.frames.push_back(fd);
            }
            m->bones.push_back(std::move(mb));
        }

        std::vector<std::unique_ptr<Source>> events;
        if (!optList(s, where, "events", CCArmatureDataReader::kMaxEvents, &events)) return false;
        for (size_t i = 0; i < events.size(); ++i) {
            std::string w = where + ".events[" + std::to_string(i) + "]";
            CCFrameEventData e;
            if (!integer(*events[i], w, "frame", true, 0, m->frameCount - 1, &e.frame)) return false;
            if (!name(*events[i], w, "bone", true, &e.bone)) return false;
            if (!a.bone(e.bone)) return fail(w, "'bone' names no bone of the armature ('" + e.bone + "')");
            if (!name(*events[i], w, "name", true, &e.name)) return false;
            m->events.push_back(std::move(e));
        }
        std::stable_sort(m->events.begin(), m->events.end(),
                         [](const CCFrameEventData& l, const CCFrameEventData& r) { return l.frame < r.frame; });
        return true;
    }
};

// Deepest nesting of arrays and objects, strings skipped; stops counting
// past the limit.
int jsonDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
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
    Reader reader;
    CCArmatureFileData data;
    bool ok = false;
    if (form == Json) {
        if (jsonDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
            *error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
        if (doc.HasParseError()) {
            *error = std::string("not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                     " at offset " + std::to_string(doc.GetErrorOffset()) + ")";
            return false;
        }
        if (!doc.IsObject()) {
            *error = "the top level must be a JSON object";
            return false;
        }
        ok = reader.read(JsonSource(doc), &data);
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
        ok = reader.read(XmlSource(root), &data);
    }
    if (!ok) {
        *error = reader.error;
        return false;
    }
    *out = std::move(data);
    return true;
}

}  // namespace engine
