/*
 * Builds a node tree by walking a parsed JSON document depth first. The file is checked and parsed
 * in full before the first node is made, so a bad file leaves no partial tree. Each entry then
 * becomes a node that joins its parent, takes its properties, gets its components and lastly its
 * children. The small lookup helpers treat a missing key and a wrong type alike, which lets
 * optional keys fall through quietly. The reader's shared state is the listener and the current
 * file name used in log lines.
 */
#include "engine/scene_reader/CCSSceneReader.h"

#include <rapidjson/document.h>

#include "engine/base/CCLog.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCComponent.h"
#include "engine/scene/CCNode.h"

namespace engine {

namespace {

CCSSceneReader* g_sceneReader = nullptr;

class EngineSceneReader : public CCSSceneReader {};

// The result points into the document, so it is valid only while that document lives unchanged. A
// value that is no object gives null, because FindMember may be called only on objects.
const rapidjson::Value* sceneMember(const rapidjson::Value& v, const char* key) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(key);
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// The length is passed on, so text with embedded zero bytes is copied whole. On false, *out keeps
// what it held.
bool sceneText(const rapidjson::Value& v, const char* key, std::string* out) {
    const rapidjson::Value* m = sceneMember(v, key);
    if (!m || !m->IsString()) return false;
    out->assign(m->GetString(), m->GetStringLength());
    return true;
}

bool sceneNumber(const rapidjson::Value& v, const char* key, double* out) {
    const rapidjson::Value* m = sceneMember(v, key);
    if (!m || !m->IsNumber()) return false;
    *out = m->GetDouble();
    return true;
}

// Casting an out-of-range double to int is undefined, so the limits are tested first: 3e9 gives
// 2147483647, -3e9 gives -2147483648, and -2.7 is cut to -2.
int sceneIntOf(double v) {
    // NaN alone differs from itself; it would pass both range tests below and reach the cast.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

CCSSceneReader* CCSSceneReader::sharedSceneReader() {
    if (!g_sceneReader) g_sceneReader = new EngineSceneReader();
    return g_sceneReader;
}

// The listener is destroyed with the reader, so after the next sharedSceneReader() it must be set
// again. Pointers from earlier calls dangle.
void CCSSceneReader::purgeSceneReader() {
    delete g_sceneReader;
    g_sceneReader = nullptr;
    DictionaryHelper::purgeDictionaryHelper();
}

CCSSceneReader::~CCSSceneReader() = default;

void CCSSceneReader::logSceneFailure(const char* fileName, const std::string& reason) {
    log("CCSSceneReader: scene [%s] not read: %s", fileName ? fileName : "", reason.c_str());
}

// Each step needs the one before it, and the first failure ends the read. *reason is set here for
// the early failures and left to parseLayoutJson for the last; the caller does the logging.
bool CCSSceneReader::readSceneFile(const char* fileName, rapidjson::Document* doc, std::string* reason) {
    if (!fileName || !*fileName) {
        *reason = "no file name";
        return false;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(fileName);
    if (!files->isFileExist(full)) {
        *reason = "no such file";
        return false;
    }
    std::string text;
    if (!files->readFile(full, &text)) {
        *reason = "cannot read the file";
        return false;
    }
    // The limit applies to the bytes already read, before any parsing; a file of exactly the limit
    // is accepted.
    if (text.size() > kLayoutMaxFileBytes) {
        *reason = "file larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    return parseLayoutJson(text.data(), text.size(), doc, reason);
}

CCNode* CCSSceneReader::createNodeWithSceneFile(const char* fileName) {
    rapidjson::Document doc;
    std::string reason;
    if (!readSceneFile(fileName, &doc, &reason)) {
        logSceneFailure(fileName, reason);
        return nullptr;
    }
    // A component or listener may load another scene through this same reader. Saving the name and
    // putting it back makes later log lines of the outer scene name the right file.
    std::string previous = m_currentFile;
    m_currentFile = fileName;
    CCNode* node = createObject(doc, nullptr, 0);
    m_currentFile = previous;
    if (!node) logSceneFailure(fileName, "the top entry is no \"CCNode\"");
    return node;
}

void CCSSceneReader::setPropertyFromJsonDict(CCNode* node, const rapidjson::Value& entry) const {
    if (!node || !entry.IsObject()) return;
    double v = 0;
    // Starts from the current position, so an entry with only "x" keeps the node's y.
    CCPoint pos = node->getPosition();
    if (sceneNumber(entry, "x", &v)) pos.x = static_cast<float>(v);
    if (sceneNumber(entry, "y", &v)) pos.y = static_cast<float>(v);
    node->setPosition(pos);
    if (sceneNumber(entry, "tag", &v)) node->setTag(sceneIntOf(v));
    if (sceneNumber(entry, "zorder", &v)) node->setZOrder(sceneIntOf(v));
    if (sceneNumber(entry, "scalex", &v)) node->setScaleX(static_cast<float>(v));
    if (sceneNumber(entry, "scaley", &v)) node->setScaleY(static_cast<float>(v));
    if (sceneNumber(entry, "rotation", &v)) node->setRotation(static_cast<float>(v));
    // Accepts true and false or a number, where 0 hides the node and other values show it. A
    // string or null leaves visibility alone.
    if (const rapidjson::Value* visible = sceneMember(entry, "visible")) {
        if (visible->IsBool()) node->setVisible(visible->GetBool());
        else if (visible->IsNumber()) node->setVisible(visible->GetDouble() != 0);
    }
}

void CCSSceneReader::didAddComponent(CCComponent*, const rapidjson::Value&, CCNode*) {}

CCNode* CCSSceneReader::createObject(const rapidjson::Value& entry, CCNode* parent, int depth) {
    std::string className;
    if (!sceneText(entry, "classname", &className) || className != "CCNode") return nullptr;
    // The top entry has depth 0, so depths 0 to 256 are built and an entry at 257 is dropped with
    // everything below it. This also bounds the recursion on the call stack.
    if (depth > kMaxObjectDepth) {
        log("CCSSceneReader: scene [%s]: objects deeper than %d skipped", m_currentFile.c_str(), kMaxObjectDepth);
        return nullptr;
    }
    CCNode* node = CCNode::create();
    // Joining the parent comes first, so properties, components and children are set up on a node
    // that already has its place in the tree.
    if (parent) parent->addChild(node);
    setPropertyFromJsonDict(node, entry);

    if (const rapidjson::Value* components = sceneMember(entry, "components")) {
        if (components->IsArray()) {
            for (rapidjson::SizeType i = 0; i < components->Size(); ++i) {
                const rapidjson::Value& element = (*components)[i];
                if (!element.IsObject()) break;  // the first missing one ends the list
                std::string componentClass;
                // The result can be ignored: without a text "classname" the name stays empty, no
                // component is made, and the log line says so.
                sceneText(element, "classname", &componentClass);
                CCComponent* component = nullptr;
                if (!componentClass.empty()) {
                    CCComponentFactory* factory = CCComponentFactory::getInstance();
                    if (factory->canCreate(componentClass)) component = factory->createObject(componentClass);
                }
                if (component) {
                    CCObjectHold hold(component);
                    // Serialising comes first, so a component that rejects its element is never
                    // added to the node. The cast is needed because serialize takes a non-const
                    // pointer.
                    if (component->serialize(const_cast<rapidjson::Value*>(&element)) &&
                        node->addComponent(component)) {
                        didAddComponent(component, element, node);
                    } else {
                        // Null marks the failure for the code below: it triggers the log line, and
                        // the listener is not handed a component the node did not take.
                        component = nullptr;
                    }
                }
                if (!component)
                    log("CCSSceneReader: scene [%s]: component %s not made", m_currentFile.c_str(),
                        componentClass.empty() ? "(no class name)" : componentClass.c_str());
                if (m_listener) {
                    CCObjectHold hold(component);
                    // Calls a copy, because the listener may itself call setListener or
                    // clearListener, which would destroy the function while it runs.
                    Listener listener = m_listener;
                    listener(component, element);
                }
            }
        }
    }

    if (const rapidjson::Value* objects = sceneMember(entry, "gameobjects")) {
        if (objects->IsArray()) {
            for (rapidjson::SizeType i = 0; i < objects->Size(); ++i) {
                const rapidjson::Value& child = (*objects)[i];
                if (!child.IsObject()) break;
                // The result is ignored on purpose: an object entry that makes no node is passed
                // over and its later siblings are still built.
                createObject(child, node, depth + 1);
            }
        }
    }
    return node;
}

}  // namespace engine
