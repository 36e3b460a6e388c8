#pragma once
// Reads a builder file (our JSON node-graph format, FORMAT.md) into a node
// tree. A reader works on a loader library and may have a member-variable
// assigner, a selector resolver and a node-loaded listener; each read has an
// owner (any object; member variables and selectors may target it).
//
// readNodeGraphFromFile gives the root node (autoreleased) or null. Every
// problem is one log line "CCBReader: <file>: <what>": malformed or
// truncated JSON, unknown class names (that node and its children are
// skipped), properties of the wrong type (skipped), member variables or
// selectors nobody takes, nested files that are missing, nested deeper than
// kMaxFileDepth or include themselves (the nested node stays empty), node
// trees deeper than kMaxNodeDepth (cut there).
//
// Roles: member variables and custom properties go first to the target
// itself when it is an assigner, then to the reader's assigner; selectors
// likewise to the target when it is a resolver, then to the reader's. A
// node-loaded listener is told about a node (the node first when it is a
// listener itself, then the reader's) once its children are loaded.
//
// Nested files: when the owner is a script owner (CCBScriptOwnerProtocol),
// each nested file is read with a fresh owner from createNew(); this reader
// takes over that owner's reference and releases it when the nested read
// ends (what the nested file bound to it is kept by the owner's own
// bookkeeping). Otherwise nested files share the owner.
//
// The reader's animation manager (one per read) becomes the root's user
// object; the file's auto-play sequence starts when the read ends.
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/base/ccTypes.h"
#include "engine/builder/CCBRoles.h"

namespace engine {

class CCBAnimationManager;
class CCNode;
class CCNodeLoaderLibrary;

class CCBReader : public CCObject {
public:
    enum { kMaxFileDepth = 8, kMaxNodeDepth = 64 };

    CCBReader(CCNodeLoaderLibrary* library, CCBMemberVariableAssigner* assigner = nullptr,
              CCBSelectorResolver* resolver = nullptr, CCNodeLoaderListener* listener = nullptr);
    ~CCBReader() override;
    static CCBReader* create(CCNodeLoaderLibrary* library, CCBMemberVariableAssigner* assigner = nullptr,
                             CCBSelectorResolver* resolver = nullptr, CCNodeLoaderListener* listener = nullptr);

    CCNode* readNodeGraphFromFile(const char* path, CCObject* owner = nullptr);
    // `fileName` names the text in log lines and is the base of nested paths.
    CCNode* readNodeGraphFromString(const std::string& text, const char* fileName, CCObject* owner = nullptr);

    CCBAnimationManager* getAnimationManager() const { return m_animationManager; }
    CCObject* getOwner() const { return m_owner; }
    CCNodeLoaderLibrary* getLoaderLibrary() const { return m_library; }
    const std::string& getCurrentFile() const { return m_file; }

    // ---- for loaders
    // A nested file's root (autoreleased) or null (logged).
    CCNode* readNestedFile(const std::string& path);
    // One log line naming the file.
    void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Typed property reads: false when the key is absent; absent keys are
    // silent, keys of the wrong type are logged and read as absent.
    bool propBool(const rapidjson::Value& props, const char* key, bool& out);
    bool propInt(const rapidjson::Value& props, const char* key, int& out);
    bool propFloat(const rapidjson::Value& props, const char* key, float& out);
    bool propString(const rapidjson::Value& props, const char* key, std::string& out);
    bool propPoint(const rapidjson::Value& props, const char* key, CCPoint& out);
    bool propSize(const rapidjson::Value& props, const char* key, CCSize& out);
    bool propRect(const rapidjson::Value& props, const char* key, CCRect& out);
    bool propColor(const rapidjson::Value& props, const char* key, ccColor3B& out);

private:
    struct NestState;  // shared by a reader and the readers of its nested files
    CCNode* readDocument(const std::string& text);
    CCNode* readNode(const rapidjson::Value& entry, CCNode* parent, int depth);
    struct NodeKeys {
        const rapidjson::Value* properties = nullptr;
        const rapidjson::Value* id = nullptr;
        const rapidjson::Value* selector = nullptr;
        const rapidjson::Value* member = nullptr;
        const rapidjson::Value* custom = nullptr;
        const rapidjson::Value* children = nullptr;
    };
    void applyBaseProperties(CCNode* node, const rapidjson::Value& entry, NodeKeys& keys);
    void assignMember(CCNode* node, const rapidjson::Value& member);
    void assignCustomProperties(CCNode* node, const rapidjson::Value& list);
    void bindSelector(CCNode* node, const rapidjson::Value& selector);
    CCObject* targetFor(const rapidjson::Value& entry, const char* what);
    void readSequences(const rapidjson::Value& doc);
    bool floatsAt(const rapidjson::Value& v, float* out, int n) const;

    CCNodeLoaderLibrary* m_library = nullptr;  // retained
    CCBMemberVariableAssigner* m_assigner = nullptr;
    CCBSelectorResolver* m_resolver = nullptr;
    CCNodeLoaderListener* m_listener = nullptr;
    CCObject* m_owner = nullptr;  // not retained (the caller keeps it for the read)
    CCNode* m_root = nullptr;
    CCBAnimationManager* m_animationManager = nullptr;  // retained
    std::string m_file;
    std::string m_className;  // of the node being read, for log lines
    std::map<std::string, CCNode*> m_ids;  // node ids of the file being read
    std::shared_ptr<NestState> m_nest;
};

}  // namespace engine
