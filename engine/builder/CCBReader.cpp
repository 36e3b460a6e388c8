/*
 * Builds a node tree from a JSON builder file and connects it to its owner. A read parses the text
 * and walks the node entries depth first: a loader found by class name makes the node, its
 * properties are set, its selector, member and custom properties are bound, and its children
 * follow. The sequences are read after the tree, because their tracks name nodes by the ids
 * collected in m_ids. A nested file goes through a new reader that shares the list of open files.
 * Bad entries are logged and skipped, while an unusable document or root node gives null.
 */
#include "engine/builder/CCBReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <rapidjson/error/en.h>

#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/builder/CCBValue.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/builder/CCNodeLoaderLibrary.h"
#include "engine/control/CCControl.h"
#include "engine/menu/CCMenuItem.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"

namespace engine {

// One instance is shared by the outermost reader and all readers it starts for nested files, so
// each of them sees the whole chain of open files.
struct CCBReader::NestState {
    std::vector<std::string> files;  // the files being read, outermost first
};

// Only the library is retained. The assigner, resolver and listener are not released by the
// destructor, so they have to outlive the reader's use of them.
CCBReader::CCBReader(CCNodeLoaderLibrary* library, CCBMemberVariableAssigner* assigner,
                     CCBSelectorResolver* resolver, CCNodeLoaderListener* listener)
    : m_assigner(assigner), m_resolver(resolver), m_listener(listener), m_nest(std::make_shared<NestState>()) {
    setRetained(m_library, library);
}

CCBReader::~CCBReader() {
    if (m_library) m_library->release();
    if (m_animationManager) m_animationManager->release();
}

CCBReader* CCBReader::create(CCNodeLoaderLibrary* library, CCBMemberVariableAssigner* assigner,
                             CCBSelectorResolver* resolver, CCNodeLoaderListener* listener) {
    return autoreleasedIf(new CCBReader(library, assigner, resolver, listener), true);
}

// Prefixes the current file name, so m_file must be set before anything is reported. Messages
// longer than 511 characters are cut off.
void CCBReader::warn(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    log("CCBReader: %s: %s", m_file.c_str(), buf);
}

CCNode* CCBReader::readNodeGraphFromFile(const char* path, CCObject* owner) {
    std::string name = path ? path : "";
    std::string text;
    if (name.empty() || !CCFileUtils::sharedFileUtils()->readFile(name, &text)) {
        // Set here because the warning prints m_file, which would otherwise still name the file of
        // an earlier read.
        m_file = name;
        warn("cannot read the file");
        return nullptr;
    }
    return readNodeGraphFromString(text, name.c_str(), owner);
}

// Resets the state of an earlier read, so one reader can read several files in turn. Each read
// gets its own animation manager; the one before it loses the reader's reference and lives on only
// if something else, such as its root node, holds it.
CCNode* CCBReader::readNodeGraphFromString(const std::string& text, const char* fileName, CCObject* owner) {
    CCObjectHold keep(this);
    m_file = fileName ? fileName : "";
    m_owner = owner;
    m_root = nullptr;
    m_ids.clear();
    if (m_animationManager) m_animationManager->release();
    m_animationManager = new CCBAnimationManager();
    // Pushed before parsing and popped on success and failure alike, since readNestedFile takes
    // this list as the files currently open.
    m_nest->files.push_back(m_file);
    CCNode* root = readDocument(text);
    m_nest->files.pop_back();
    return root;
}

// Returns null for malformed JSON, for a document without a "root" object and when the root node
// cannot be made. Trouble in the sequences only costs the entries concerned, and the root is still
// returned.
CCNode* CCBReader::readDocument(const std::string& text) {
    rapidjson::Document doc;
    // The iterative parser does not recurse for each nesting level, so deeply nested JSON cannot
    // exhaust the call stack here; the recursion in readNode has its own limit.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        warn("malformed JSON at offset %u: %s", static_cast<unsigned>(doc.GetErrorOffset()),
             rapidjson::GetParseError_En(doc.GetParseError()));
        return nullptr;
    }
    if (!doc.IsObject() || !doc.HasMember("root") || !doc["root"].IsObject()) {
        warn("no root node object");
        return nullptr;
    }
    CCNode* root = readNode(doc["root"], nullptr, 0);
    if (!root) {
        warn("the root node could not be made");
        return nullptr;
    }
    CCObjectHold keepRoot(root);
    // The root has to be known to the manager before auto-play starts below, because a run retains
    // it and passes it to the callbacks.
    m_animationManager->setRootNode(root);
    root->setUserObject(m_animationManager);
    readSequences(doc);
    // Cleared only after readSequences, which still resolves "root" targets and node ids. Both
    // hold plain pointers to nodes the reader does not own, so they must not outlast the read.
    m_root = nullptr;
    m_ids.clear();
    const std::string& autoPlay = m_animationManager->getAutoPlaySequenceName();
    if (!autoPlay.empty()) m_animationManager->runAnimationsForSequenceNamed(autoPlay.c_str());
    return root;
}

// Makes one node and its subtree, returning null when the entry is unusable; the caller then skips
// that subtree and carries on with the siblings. The parent is only passed to the loader here, and
// attaching the node is left to the caller once the subtree is complete.
CCNode* CCBReader::readNode(const rapidjson::Value& entry, CCNode* parent, int depth) {
    if (!entry.IsObject()) {
        warn("a node entry is not an object");
        return nullptr;
    }
    if (depth >= kMaxNodeDepth) {
        warn("nodes nested deeper than %d are skipped", static_cast<int>(kMaxNodeDepth));
        return nullptr;
    }
    auto cls = entry.FindMember("class");
    if (cls == entry.MemberEnd() || !cls->value.IsString()) {
        warn("a node without a class name is skipped");
        return nullptr;
    }
    std::string className = cls->value.GetString();
    CCNodeLoader* loader = m_library ? m_library->getCCNodeLoader(className.c_str()) : nullptr;
    if (!loader) {
        warn("unknown class '%s' (skipped with its children)", className.c_str());
        return nullptr;
    }
    // The loader is used again after the children are read and after hooks have run, so it is held
    // for the whole call.
    CCObjectHold keepLoader(loader);
    CCNode* node = loader->createCCNode(parent, this);
    if (!node) {
        warn("class '%s' made no node", className.c_str());
        return nullptr;
    }
    CCObjectHold keepNode(node);
    // The first node made is the root. It is set before any binding, so the root node's own
    // selector or member can already target "root".
    if (!m_root) m_root = node;
    m_className = className;
    NodeKeys keys;
    // Base properties come before the loader's typed ones, so where both set the same thing the
    // typed value wins.
    applyBaseProperties(node, entry, keys);
    if (keys.properties) {
        if (keys.properties->IsObject()) loader->parseProperties(node, *keys.properties, this);
        else warn("'%s' properties are not an object", className.c_str());
    }
    if (keys.id) {
        // If two nodes share an id, the one read later replaces the earlier, and tracks then
        // animate only the later one.
        if (keys.id->IsString()) m_ids[keys.id->GetString()] = node;
        else warn("'%s' id is not a text", className.c_str());
    }
    m_className = className;  // a nested file read by the properties may have changed it
    if (keys.selector) bindSelector(node, *keys.selector);
    if (keys.member) assignMember(node, *keys.member);
    if (keys.custom) assignCustomProperties(node, *keys.custom);
    if (keys.children) {
        if (!keys.children->IsArray()) {
            warn("'%s' children are not a list", className.c_str());
        } else {
            for (const rapidjson::Value& c : keys.children->GetArray()) {
                CCNode* child = readNode(c, node, depth + 1);
                if (!child) continue;
                int z = 0;
                if (c.IsObject()) {
                    // Read from the child's entry because the order is given to addChild by the
                    // parent. A missing or non-integer z counts as 0; applyBaseProperties has
                    // already warned about a wrong type.
                    auto zm = c.FindMember("z");
                    if (zm != c.MemberEnd() && zm->value.IsInt()) z = zm->value.GetInt();
                }
                node->addChild(child, z);
            }
        }
    }
    // Runs after the children are attached, so a node can look up its descendants here, and
    // children are notified before their parent. The node itself has not yet been added to its own
    // parent by this function. The node hears of it first, then the reader's listener.
    if (auto* own = dynamic_cast<CCNodeLoaderListener*>(node)) own->onNodeLoaded(node, loader);
    if (m_listener) m_listener->onNodeLoaded(node, loader);
    return node;  // autoreleased by its loader
}

// Needs exactly n finite numbers. On failure out may be partly written, as with [1, "x"], so
// callers must use it only when the result is true.
bool CCBReader::floatsAt(const rapidjson::Value& v, float* out, int n) const {
    if (!v.IsArray() || static_cast<int>(v.Size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!v[i].IsNumber()) return false;
        double d = v[i].GetDouble();
        if (!std::isfinite(d)) return false;
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Declares v for the typed readers below and makes them return false without a warning when the
// key is absent. A value of the wrong type also returns false but is logged. In both cases out
// keeps its old value, so callers can preset a default.
#define VORN_CCB_FIND(props, key)                                          \
    if (!props.IsObject()) return false;                                    \
    auto it = props.FindMember(key);                                        \
    if (it == props.MemberEnd()) return false;                              \
    const rapidjson::Value& v = it->value;

bool CCBReader::propBool(const rapidjson::Value& props, const char* key, bool& out) {
    VORN_CCB_FIND(props, key)
    if (!v.IsBool()) return warn("'%s' property '%s' expects true or false", m_className.c_str(), key), false;
    out = v.GetBool();
    return true;
}

// Takes only whole numbers in the signed 32-bit range; 3 is accepted, while 3.0 is parsed as a
// floating value and refused.
bool CCBReader::propInt(const rapidjson::Value& props, const char* key, int& out) {
    VORN_CCB_FIND(props, key)
    if (!v.IsInt()) return warn("'%s' property '%s' expects an integer", m_className.c_str(), key), false;
    out = v.GetInt();
    return true;
}

bool CCBReader::propFloat(const rapidjson::Value& props, const char* key, float& out) {
    VORN_CCB_FIND(props, key)
    if (!v.IsNumber() || !std::isfinite(v.GetDouble()))
        return warn("'%s' property '%s' expects a number", m_className.c_str(), key), false;
    out = static_cast<float>(v.GetDouble());
    return true;
}

bool CCBReader::propString(const rapidjson::Value& props, const char* key, std::string& out) {
    VORN_CCB_FIND(props, key)
    if (!v.IsString()) return warn("'%s' property '%s' expects a text", m_className.c_str(), key), false;
    // The explicit length keeps any zero character inside the text, which a plain C string would
    // end at.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool CCBReader::propPoint(const rapidjson::Value& props, const char* key, CCPoint& out) {
    VORN_CCB_FIND(props, key)
    float f[2];
    if (!floatsAt(v, f, 2)) return warn("'%s' property '%s' expects [x, y]", m_className.c_str(), key), false;
    out = CCPoint(f[0], f[1]);
    return true;
}

bool CCBReader::propSize(const rapidjson::Value& props, const char* key, CCSize& out) {
    VORN_CCB_FIND(props, key)
    float f[2];
    // A negative width or height is refused here, while propRect accepts one.
    if (!floatsAt(v, f, 2) || f[0] < 0 || f[1] < 0)
        return warn("'%s' property '%s' expects [width, height]", m_className.c_str(), key), false;
    out = CCSize(f[0], f[1]);
    return true;
}

bool CCBReader::propRect(const rapidjson::Value& props, const char* key, CCRect& out) {
    VORN_CCB_FIND(props, key)
    float f[4];
    if (!floatsAt(v, f, 4))
        return warn("'%s' property '%s' expects [x, y, width, height]", m_className.c_str(), key), false;
    out = CCRect(f[0], f[1], f[2], f[3]);
    return true;
}

bool CCBReader::propColor(const rapidjson::Value& props, const char* key, ccColor3B& out) {
    VORN_CCB_FIND(props, key)
    float f[3];
    if (!floatsAt(v, f, 3)) return warn("'%s' property '%s' expects [r, g, b]", m_className.c_str(), key), false;
    // Clamps and then drops the fraction: [300, -5, 127.9] becomes 255, 0, 127.
    auto byte = [](float x) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, x))); };
    out = ccc3(byte(f[0]), byte(f[1]), byte(f[2]));
    return true;
}

#undef VORN_CCB_FIND

// Applies properties in the order they appear in the entry. The pointers put into keys refer to
// the parsed document and must not be kept after it is gone. If a key is repeated, the remembered
// ones keep the last value, while the typed reads look the key up again and get the first.
void CCBReader::applyBaseProperties(CCNode* node, const rapidjson::Value& entry, NodeKeys& keys) {
    // One pass over the entry: base properties are applied, the other keys
    // remembered (the typed reads look their key up again only for the keys
    // that are present).
    for (const auto& m : entry.GetObject()) {
        const char* key = m.name.GetString();
        CCPoint p;
        CCSize s;
        float f = 0;
        bool b = false;
        int i = 0;
        // Switching on the first letter limits the string comparisons to a few candidates. An
        // empty key has the terminator here and lands in default, and unknown keys are ignored
        // without a warning.
        switch (key[0]) {
        case 'c':
            if (std::strcmp(key, "children") == 0) keys.children = &m.value;
            else if (std::strcmp(key, "custom") == 0) keys.custom = &m.value;
            break;
        case 'm':
            if (std::strcmp(key, "member") == 0) keys.member = &m.value;
            break;
        case 's':
            if (std::strcmp(key, "selector") == 0) {
                keys.selector = &m.value;
            } else if (std::strcmp(key, "size") == 0) {
                if (propSize(entry, key, s)) node->setContentSize(s);
            } else if (std::strcmp(key, "scale") == 0) {
                // A single number scales both axes alike; otherwise [x, y] is expected, so [2, 1]
                // doubles only the width.
                if (m.value.IsNumber()) {
                    if (propFloat(entry, key, f)) node->setScale(f);
                } else if (propPoint(entry, key, p)) {
                    node->setScaleX(p.x);
                    node->setScaleY(p.y);
                }
            }
            break;
        case 'a':
            if (std::strcmp(key, "anchor") == 0 && propPoint(entry, key, p)) node->setAnchorPoint(p);
            break;
        case 'p':
            if (std::strcmp(key, "position") == 0) {
                if (propPoint(entry, key, p)) node->setPosition(p);
            } else if (std::strcmp(key, "properties") == 0) {
                keys.properties = &m.value;
            }
            break;
        case 'r':
            if (std::strcmp(key, "rotation") == 0 && propFloat(entry, key, f)) node->setRotation(f);
            break;
        case 'v':
            if (std::strcmp(key, "visible") == 0 && propBool(entry, key, b)) node->setVisible(b);
            break;
        case 'i':
            if (std::strcmp(key, "id") == 0) {
                keys.id = &m.value;
            } else if (std::strcmp(key, "ignoreAnchor") == 0) {
                if (propBool(entry, key, b)) node->ignoreAnchorPointForPosition(b);
            }
            break;
        case 't':
            if (std::strcmp(key, "tag") == 0 && propInt(entry, key, i)) node->setTag(i);
            break;
        case 'z':
            if (std::strcmp(key, "z") == 0) propInt(entry, key, i);  // used when the parent adds the node
            break;
        default:
            break;
        }
    }
}

// Finds the object a member, selector or callback belongs to, which is the owner unless "target"
// says "root". Inside a nested file both words refer to that file's own root and owner. A null
// result for a bad target or a missing owner is already logged, so callers just return or skip.
CCObject* CCBReader::targetFor(const rapidjson::Value& entry, const char* what) {
    std::string target = "owner";
    if (entry.HasMember("target")) {
        if (!entry["target"].IsString()) {
            warn("'%s' %s target is not a text", m_className.c_str(), what);
            return nullptr;
        }
        target = entry["target"].GetString();
    }
    if (target == "owner") {
        if (!m_owner) warn("'%s' %s targets the owner, and there is none", m_className.c_str(), what);
        return m_owner;
    }
    if (target == "root") return m_root;
    warn("'%s' %s target '%s' is neither owner nor root", m_className.c_str(), what, target.c_str());
    return nullptr;
}

// Offers the node to the target itself if it can assign members, and then to the reader's
// assigner. The first to return true ends the search, so the assigner is a fallback and is not
// told of members the target took.
void CCBReader::assignMember(CCNode* node, const rapidjson::Value& member) {
    if (!member.IsObject() || !member.HasMember("name") || !member["name"].IsString()) {
        warn("'%s' member variable needs a name", m_className.c_str());
        return;
    }
    const char* name = member["name"].GetString();
    CCObject* target = targetFor(member, "member variable");
    if (!target) return;
    bool taken = false;
    if (auto* own = dynamic_cast<CCBMemberVariableAssigner*>(target))
        taken = own->onAssignCCBMemberVariable(target, name, node);
    if (!taken && m_assigner) taken = m_assigner->onAssignCCBMemberVariable(target, name, node);
    if (!taken) warn("member variable '%s' was taken by nobody", name);
}

// Unlike members, custom properties go to the node itself first and have no target. An invalid
// entry is skipped and the rest of the list is still read.
void CCBReader::assignCustomProperties(CCNode* node, const rapidjson::Value& list) {
    if (!list.IsArray()) {
        warn("'%s' custom properties are not a list", m_className.c_str());
        return;
    }
    for (const rapidjson::Value& p : list.GetArray()) {
        if (!p.IsObject() || !p.HasMember("name") || !p["name"].IsString() || !p.HasMember("type") ||
            !p["type"].IsString() || !p.HasMember("value")) {
            warn("'%s' custom property needs a name, a type and a value", m_className.c_str());
            continue;
        }
        std::string type = p["type"].GetString();
        const char* name = p["name"].GetString();
        const rapidjson::Value& v = p["value"];
        CCBValue* value = nullptr;
        // The JSON type must fit the declared one: "float" also accepts 3, but "int" refuses 3.0
        // and "bool" refuses 1. An unknown type name matches no branch and ends in the same
        // warning as a bad value.
        if (type == "int" && v.IsInt()) value = CCBValue::create(v.GetInt());
        else if (type == "float" && v.IsNumber() && std::isfinite(v.GetDouble()))
            value = CCBValue::create(static_cast<float>(v.GetDouble()));
        else if (type == "bool" && v.IsBool()) value = CCBValue::create(v.GetBool());
        else if (type == "string" && v.IsString()) value = CCBValue::create(v.GetString());
        if (!value) {
            warn("custom property '%s' is not a valid %s", name, type.c_str());
            continue;
        }
        bool taken = false;
        if (auto* own = dynamic_cast<CCBMemberVariableAssigner*>(node))
            taken = own->onAssignCCBCustomProperty(node, name, value);
        if (!taken && m_assigner) taken = m_assigner->onAssignCCBCustomProperty(node, name, value);
        if (!taken) warn("custom property '%s' was taken by nobody", name);
    }
}

// Connects a menu item or a control to an operation of the target. The two kinds use separate
// resolver calls because their operations have different function types; in both, the target is
// asked first and the reader's resolver second.
void CCBReader::bindSelector(CCNode* node, const rapidjson::Value& selector) {
    if (!selector.IsObject() || !selector.HasMember("name") || !selector["name"].IsString()) {
        warn("'%s' selector needs a name", m_className.c_str());
        return;
    }
    const char* name = selector["name"].GetString();
    CCObject* target = targetFor(selector, "selector");
    if (!target) return;
    auto* own = dynamic_cast<CCBSelectorResolver*>(target);
    if (auto* item = dynamic_cast<CCMenuItem*>(node)) {
        CallObjectFn fn = own ? own->onResolveCCBCCMenuItemSelector(target, name) : nullptr;
        if (!fn && m_resolver) fn = m_resolver->onResolveCCBCCMenuItemSelector(target, name);
        if (fn) item->setTarget(target, fn);
        else warn("menu selector '%s' was resolved by nobody", name);
    } else if (auto* control = dynamic_cast<CCControl*>(node)) {
        // Stays in force when "events" is missing or is not an unsigned number; in the latter case
        // a warning is logged and the selector is still bound.
        unsigned int events = CCControlEventTouchUpInside;
        if (selector.HasMember("events")) {
            if (selector["events"].IsUint()) events = selector["events"].GetUint();
            else warn("control selector '%s' events are not a number", name);
        }
        ControlFn fn = own ? own->onResolveCCBCCControlSelector(target, name) : nullptr;
        if (!fn && m_resolver) fn = m_resolver->onResolveCCBCCControlSelector(target, name);
        if (fn) control->addTargetWithActionForControlEvents(target, fn, events);
        else warn("control selector '%s' was resolved by nobody", name);
    } else {
        warn("'%s' takes no selector", m_className.c_str());
    }
}

// Turns the "sequences" list into Sequence objects for the animation manager. It must run after
// the node tree is built and before m_ids and m_root are cleared, since tracks and callback
// targets are looked up there.
void CCBReader::readSequences(const rapidjson::Value& doc) {
    // The typed readers print m_className in their warnings, and no node is being read at this
    // point.
    m_className = "sequences";
    std::string autoPlay;
    if (propString(doc, "autoPlay", autoPlay)) m_animationManager->setAutoPlaySequenceName(autoPlay);
    auto seqs = doc.FindMember("sequences");
    if (seqs == doc.MemberEnd()) return;
    if (!seqs->value.IsArray()) {
        warn("sequences are not a list");
        return;
    }
    // Must keep the order of CCBAnimationManager::Property, because the index found is cast to
    // that enum: "rotation" is index 2, which is kRotation. A new property also needs the loop
    // bound of 5 raised.
    static const char* const kProps[] = {"position", "scale", "rotation", "opacity", "visible"};
    for (const rapidjson::Value& sv : seqs->value.GetArray()) {
        CCBAnimationManager::Sequence seq;
        if (!sv.IsObject() || !propString(sv, "name", seq.name) || seq.name.empty()) {
            warn("a sequence without a name is skipped");
            continue;
        }
        // A missing, mistyped or negative duration becomes 0, so the sequence ends at its first
        // update.
        if (!propFloat(sv, "duration", seq.duration) || seq.duration < 0) seq.duration = 0;
        // Not checked against the list, as the named sequence may come later in the file. A name
        // that still does not exist when this sequence ends simply starts nothing.
        propString(sv, "next", seq.next);
        auto tracks = sv.FindMember("tracks");
        if (tracks != sv.MemberEnd() && tracks->value.IsArray()) {
            for (const rapidjson::Value& tv : tracks->value.GetArray()) {
                std::string id, prop;
                if (!tv.IsObject() || !propString(tv, "node", id) || !propString(tv, "property", prop)) {
                    warn("sequence '%s': a track needs a node id and a property", seq.name.c_str());
                    continue;
                }
                // Only ids of this file are known; nodes inside a nested file are registered with
                // that file's own reader.
                auto node = m_ids.find(id);
                int kind = -1;
                for (int k = 0; k < 5; ++k)
                    if (prop == kProps[k]) kind = k;
                if (node == m_ids.end() || kind < 0) {
                    warn("sequence '%s': unknown node '%s' or property '%s'", seq.name.c_str(), id.c_str(),
                         prop.c_str());
                    continue;
                }
                CCBAnimationManager::Track track;
                track.node = node->second;
                track.property = static_cast<CCBAnimationManager::Property>(kind);
                auto keys = tv.FindMember("keys");
                if (keys != tv.MemberEnd() && keys->value.IsArray()) {
                    for (const rapidjson::Value& kv : keys->value.GetArray()) {
                        CCBAnimationManager::Keyframe key;
                        const rapidjson::Value* value = kv.IsObject() && kv.HasMember("value") ? &kv["value"] : nullptr;
                        bool ok = kv.IsObject() && propFloat(kv, "time", key.time) && value;
                        if (ok) {
                            // true and false become 1 and 0 in the first component. A single
                            // number fills both, so a scale key of 2 means (2, 2), and anything
                            // else must be a pair of numbers.
                            if (value->IsBool()) key.value[0] = value->GetBool() ? 1.0f : 0.0f;
                            else if (value->IsNumber()) key.value[0] = key.value[1] = static_cast<float>(value->GetDouble());
                            else ok = floatsAt(*value, key.value, 2);
                        }
                        // The single-number branch has not been checked for infinity, so this
                        // catches a value such as 1e300, which is finite as a double but too large
                        // for a float.
                        if (!ok || !std::isfinite(key.value[0]) || !std::isfinite(key.value[1])) {
                            warn("sequence '%s': a key frame needs a time and a value", seq.name.c_str());
                            continue;
                        }
                        // Keys may stand in any order in the file, because addSequence sorts them
                        // by time.
                        track.keys.push_back(key);
                    }
                }
                seq.tracks.push_back(track);
            }
        }
        auto callbacks = sv.FindMember("callbacks");
        if (callbacks != sv.MemberEnd() && callbacks->value.IsArray()) {
            for (const rapidjson::Value& cv : callbacks->value.GetArray()) {
                CCBAnimationManager::Callback cb;
                std::string selectorName, text;
                if (!cv.IsObject() || !propFloat(cv, "time", cb.time) || !propString(cv, "selector", selectorName)) {
                    warn("sequence '%s': a callback needs a time and a selector", seq.name.c_str());
                    continue;
                }
                // Optional: without it the callback is still added and its text is made from an
                // empty string.
                propString(cv, "text", text);
                CCObject* target = targetFor(cv, "callback");
                if (!target) continue;
                auto* own = dynamic_cast<CCBSelectorResolver*>(target);
                // Resolved once while reading, so a selector nobody knows is reported and dropped
                // here and does not surface during playback.
                CallNodeObjectFn fn = own ? own->onResolveCCBCCCallFuncSelector(target, selectorName.c_str()) : nullptr;
                if (!fn && m_resolver) fn = m_resolver->onResolveCCBCCCallFuncSelector(target, selectorName.c_str());
                if (!fn) {
                    warn("callback selector '%s' was resolved by nobody", selectorName.c_str());
                    continue;
                }
                cb.target = target;
                cb.fn = fn;
                cb.text = CCString::create(text);
                seq.callbacks.push_back(cb);
            }
        }
        // Retains the track nodes and callback texts, which up to here are held by plain pointers
        // in seq.
        m_animationManager->addSequence(std::move(seq));
    }
    // Checked last because the auto-play name is read before the sequences it may refer to.
    if (!autoPlay.empty() && !m_animationManager->hasSequenceNamed(autoPlay.c_str()))
        warn("auto-play sequence '%s' does not exist", autoPlay.c_str());
}

// Reads another builder file and returns its root for the caller to attach, or null with a
// warning. The nested file has its own ids, root and animation manager, and its auto-play sequence
// has already started when this returns.
CCNode* CCBReader::readNestedFile(const std::string& path) {
    std::string full = path;
    size_t slash = m_file.rfind('/');
    // Relative paths start from the folder of the current file: "parts/b" inside "ui/a" becomes
    // "ui/parts/b". A path with a leading slash, or a current file without a folder, leaves the
    // path as given.
    if (!path.empty() && path[0] != '/' && slash != std::string::npos) full = m_file.substr(0, slash + 1) + path;
    if (path.empty()) {
        warn("a nested file without a name");
        return nullptr;
    }
    // Only files still open count, so one file can be nested several times side by side. Names are
    // compared as text; a loop that spells its path differently each time is ended by the depth
    // limit below.
    if (std::find(m_nest->files.begin(), m_nest->files.end(), full) != m_nest->files.end()) {
        warn("nested file '%s' includes itself", full.c_str());
        return nullptr;
    }
    if (m_nest->files.size() >= static_cast<size_t>(kMaxFileDepth)) {
        warn("nested file '%s' is deeper than %d files", full.c_str(), static_cast<int>(kMaxFileDepth));
        return nullptr;
    }
    std::string text;
    if (!CCFileUtils::sharedFileUtils()->readFile(full, &text)) {
        warn("nested file '%s' cannot be read", full.c_str());
        return nullptr;
    }
    CCObject* owner = m_owner;
    CCObject* fresh = nullptr;
    // An owner of this kind supplies a separate owner object for each nested file, so members of
    // two copies of a file do not overwrite each other. If it returns none, the current owner is
    // used.
    if (auto* script = dynamic_cast<CCBScriptOwnerProtocol*>(m_owner)) {
        fresh = script->createNew();  // ours to release when the nested read ends
        if (fresh) owner = fresh;
    }
    CCBMemberVariableAssigner* assigner = m_assigner;
    CCBSelectorResolver* resolver = m_resolver;
    if (fresh) {
        // The new owner also takes over as assigner or resolver for the roles it implements; for
        // the others the current ones stay.
        if (auto* a = dynamic_cast<CCBMemberVariableAssigner*>(fresh)) assigner = a;
        if (auto* r = dynamic_cast<CCBSelectorResolver*>(fresh)) resolver = r;
    }
    CCBReader* nested = new CCBReader(m_library, assigner, resolver, m_listener);
    // Replaces the nested reader's own empty list, which must happen before the read or loops and
    // depth would go unnoticed.
    nested->m_nest = m_nest;
    CCNode* root = nested->readNodeGraphFromString(text, full.c_str(), owner);
    // Keeps the root alive while the nested reader and the new owner are released, since either
    // may drop references as it goes.
    CCObjectHold keepRoot(root);
    nested->release();
    if (fresh) fresh->release();
    return root;
}

}  // namespace engine
