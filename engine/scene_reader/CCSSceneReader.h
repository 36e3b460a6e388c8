#pragma once
// The scene reader: turns a scene file (FORMAT.md beside this file) into a
// node tree with components.
//
// createNodeWithSceneFile(file):
//   1. readSceneFile: resolve the name through the file utilities, read it,
//      parse it with the layout reader's bounds (engine/guireader/
//      LayoutFileText.h: size, nesting depth, iterative parse, an object at
//      the top);
//   2. createObject(document, no parent, 0): an entry whose "classname" is
//      not "CCNode" makes nothing; otherwise an empty node (added to the
//      parent), its node properties (setPropertyFromJsonDict), then each
//      element of "components", in order, up to the first one that is no
//      object: a component from the component factory by the element's
//      "classname", serialised from the element and added to the node; the
//      listener (if any) hears (component or null, element); then each
//      element of "gameobjects" the same way, recursively. Loops are bounded
//      by the array's size. Objects deeper than kMaxObjectDepth are skipped
//      with a log line.
// A file that cannot be read or parsed, or whose top entry makes no node,
// gives null and exactly one log line
// "CCSSceneReader: scene [<file>] not read: <reason>". A component that is
// not made (unknown class name, missing file) gives one line
// "CCSSceneReader: scene [<file>]: component <classname> not made" and the
// build goes on. The tree comes back autoreleased.
//
// Subclasses (the core's reader) see each added component through
// didAddComponent.
//
// One shared reader (sharedSceneReader), created on first use;
// purgeSceneReader destroys it and purges the shared JSON accessor
// (DictionaryHelper). Main thread only.
#include <functional>
#include <string>

#include <rapidjson/fwd.h>

namespace engine {

class CCComponent;
class CCNode;

class CCSSceneReader {
public:
    // (component or null, its element).
    typedef std::function<void(CCComponent* component, const rapidjson::Value& element)> Listener;

    static constexpr int kMaxObjectDepth = 256;

    static CCSSceneReader* sharedSceneReader();
    static void purgeSceneReader();
    static const char* sceneReaderVersion() { return "1.0.0.0"; }

    virtual ~CCSSceneReader();

    CCNode* createNodeWithSceneFile(const char* fileName);

    // False, with *reason, when the file cannot be read or parsed.
    bool readSceneFile(const char* fileName, rapidjson::Document* doc, std::string* reason);
    // The node keys of FORMAT.md; keys missing or of the wrong type keep the
    // node's value.
    void setPropertyFromJsonDict(CCNode* node, const rapidjson::Value& entry) const;

    void setListener(Listener listener) { m_listener = std::move(listener); }
    bool hasListener() const { return static_cast<bool>(m_listener); }
    void clearListener() { m_listener = nullptr; }

    // The one failure line of a scene file.
    static void logSceneFailure(const char* fileName, const std::string& reason);

protected:
    CCSSceneReader() = default;

    // The recursive step (see the header comment). depth is the entry's
    // object depth (0 for the top entry).
    CCNode* createObject(const rapidjson::Value& entry, CCNode* parent, int depth);
    // A component was serialised from element and added to node.
    virtual void didAddComponent(CCComponent* component, const rapidjson::Value& element, CCNode* node);

    // The file being read, for log lines.
    std::string m_currentFile;

private:
    Listener m_listener;
};

}  // namespace engine
