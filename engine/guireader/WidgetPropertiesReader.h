#pragma once
// The property readers: build a widget tree from a parsed layout document
// (FORMAT.md). One reader object lives for one widgetFromJsonFile call.
//
// createWidget(document, fileDirectory, fileName):
//   1. every text of "textures", in order: the entry's own full path when it
//      resolves through the search paths to an existing file, else
//      fileDirectory + entry, goes to loadTextureAtlas;
//   2. the design size ("designWidth", "designHeight"); missing or not
//      positive: the window size, reported through reportMissingDesignSize;
//      recorded in the shared layout reader under fileName;
//   3. root := widgetFromJsonDictionary("widgetTree"); none: endTextureAtlases
//      and null;
//   4. endTextureAtlases; a root of zero size that is a Layout gets the
//      design size;
//   5. "animation" (an empty object when missing or no object) goes to
//      readAnimations: the timeline action manager's initWithDictionary
//      under fileName;
//   6. the root, autoreleased.
//
// widgetFromJsonDictionary(widget object): createWidgetForClass("classname",
// "options") (a non-text class name or an unknown one builds nothing, with
// one log line; for the root the reason goes to rootFailure instead), then
// addChildrenFromJsonDictionary: each "children" object in order, built by
// widgetFromJsonDictionary, handed to addChildWidget.
// Trees deeper than kLayoutMaxWidgetDepth widgets lose the deeper subtrees
// (one log line each).
//
// While a widget is built, its "options" object is read through one table
// (LayoutOptions.h) made in one pass over its members; the option reads
// (option, optionInt, ...) answer from it for that object and look the key
// up in any other object, with the same answers as DictionaryHelper.
//
// The per-kind readers (setPropsFor...FromJsonDictionary) apply the common
// widget keys first and the colour keys last; subclasses call them for their
// own kinds. Texture loads go through the widgets, which use the
// asynchronous-image hook when its mode is on. Main thread only.
#include <string>

#include <rapidjson/document.h>

#include "engine/base/CCGeometry.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/LayoutOptions.h"

namespace engine {

class GUIReader;
class Widget;

class WidgetPropertiesReader {
public:
    WidgetPropertiesReader();
    virtual ~WidgetPropertiesReader();

    virtual Widget* createWidget(const rapidjson::Value& document, const char* fileDirectory, const char* fileName);
    virtual Widget* widgetFromJsonDictionary(const rapidjson::Value& widgetObject);

    // The common keys and the colour keys, callable on their own.
    virtual void setPropsForWidgetFromJsonDictionary(Widget* widget, const rapidjson::Value& options);
    virtual void setColorPropsForWidgetFromJsonDictionary(Widget* widget, const rapidjson::Value& options);

    // The full path of a resource's file ("path" of a file resource): the
    // path itself when it resolves through the search paths, else the
    // layout's directory + path. Empty when the path is missing or empty.
    std::string resourceFilePath(const char* path) const;

    // The resource object under key ({"path", "resourceType"}): false when
    // missing or its path is empty; a file's path comes back through
    // resourceFilePath, a sprite-frame name as it is. *type is 0 (file) or 1.
    bool readResource(const rapidjson::Value& options, const char* key, std::string* path, int* type) const;

    // Typed reads of an option, by the rules of DictionaryHelper (a value of
    // the wrong type counts as missing).
    const rapidjson::Value* option(const rapidjson::Value& options, LayoutOption key) const {
        return &options == m_optionsOf ? m_options.value[key] : optionLookedUp(options, key);
    }
    int optionInt(const rapidjson::Value& options, LayoutOption key, int def = 0) const {
        const rapidjson::Value* v = option(options, key);
        if (!v) return def;
        return v->IsInt() ? v->GetInt() : DictionaryHelper::intOfValue(*v, def);
    }
    float optionFloat(const rapidjson::Value& options, LayoutOption key, float def = 0.0f) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsNumber() ? static_cast<float>(v->GetDouble()) : def;
    }
    bool optionBool(const rapidjson::Value& options, LayoutOption key, bool def = false) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsBool() ? v->GetBool() : def;
    }
    const char* optionText(const rapidjson::Value& options, LayoutOption key, const char* def = nullptr) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsString() ? v->GetString() : def;
    }
    bool optionIsNumber(const rapidjson::Value& options, LayoutOption key) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsNumber();
    }
    bool optionIsText(const rapidjson::Value& options, LayoutOption key) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsString();
    }
    bool optionIsBool(const rapidjson::Value& options, LayoutOption key) const {
        const rapidjson::Value* v = option(options, key);
        return v && v->IsBool();
    }
    // readResource of a known key.
    bool readResource(const rapidjson::Value& options, LayoutOption key, std::string* path, int* type) const;

    // The kind of a class name (the one being built is looked up once).
    LayoutWidgetKind kindOfClass(const char* classname) const {
        return classname && classname == m_kindName ? m_kind : layoutWidgetKindOf(classname);
    }

    const std::string& fileDirectory() const { return m_strFilePath; }
    // Why createWidget built no root ("" when it did).
    const std::string& rootFailure() const { return m_rootFailure; }
    // The layout reader that records design sizes (default: the shared one).
    void setOwnerReader(GUIReader* reader) { m_owner = reader; }

protected:
    // A widget of the kind, with its properties applied; null for a kind
    // this reader does not build.
    virtual Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) = 0;
    // Adds a built child to its parent (plain child here).
    virtual void addChildWidget(Widget* parent, Widget* child);
    void addChildrenFromJsonDictionary(Widget* parent, const rapidjson::Value& widgetObject);
    // The same for a widget's "children" value (null: none).
    void addChildrenFrom(Widget* parent, const rapidjson::Value* children);
    // One log line for a skipped widget below the root; the root's reason is
    // kept for the layout reader's line.
    void reportSkippedWidget(const std::string& what);

    // Step hooks of createWidget.
    virtual void loadTextureAtlas(const std::string& plistPath);
    virtual void endTextureAtlases() {}
    virtual void reportMissingDesignSize(const char* fileName);
    virtual void readAnimations(const char* fileName, const rapidjson::Value& animation, Widget* root);

    // The resource object's path and type (readResource's rules).
    bool readResourceObject(const rapidjson::Value* resource, std::string* path, int* type) const;

    // Depth of the widget being built (0: the root).
    int m_widgetDepth = 0;
    std::string m_strFilePath;
    std::string m_fileName;
    std::string m_rootFailure;
    GUIReader* m_owner = nullptr;

private:
    const rapidjson::Value* optionLookedUp(const rapidjson::Value& options, LayoutOption key) const;

    // The options object of the widget being built and its table.
    const rapidjson::Value* m_optionsOf = nullptr;
    LayoutOptionTable m_options;
    const char* m_kindName = nullptr;
    LayoutWidgetKind m_kind = LayoutWidgetKind::kUnknown;
};

}  // namespace engine
