/*
 * Builds a widget tree from a parsed layout document. createWidget loads the listed texture
 * atlases, records the design size, then builds the root and, recursively, its children in
 * document order. One option table is shared by all widgets: it is filled for a widget, serves
 * while that widget is made, and is closed before its children refill it. m_widgetDepth follows
 * the recursion; it bounds the nesting and tells a failure of the root, which is kept for the
 * caller, from that of a nested widget, which is logged and skipped.
 */
#include "engine/guireader/WidgetPropertiesReader.h"

#include <algorithm>
#include <cstring>

#include <rapidjson/document.h>

#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/timeline/ActionManager.h"
#include "engine/textures/CCSpriteFrameCache.h"

namespace engine {

namespace {

// Clamps before narrowing: 300 becomes 255, where a bare cast would wrap it to 44, and -5 becomes
// 0.
uint8_t widgetColourByte(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

}  // namespace

WidgetPropertiesReader::WidgetPropertiesReader() = default;
WidgetPropertiesReader::~WidgetPropertiesReader() = default;

// The file utilities' own lookup goes first; the layout's directory is the fallback, so "a.png" in
// a layout under "ui/" may become "ui/a.png". The fallback is not tested for existence, and a null
// or empty path gives an empty string.
std::string WidgetPropertiesReader::resourceFilePath(const char* path) const {
    if (!path || !*path) return std::string();
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string own = fu->fullPathForFilename(path);
    if (fu->isFileExist(own)) return own;
    return m_strFilePath + path;
}

// Type 1 hands the text on unchanged, as it is not a file path; any other resourceType counts as 0
// and is resolved to a path. When the result is false, *path and *type are left as they were.
bool WidgetPropertiesReader::readResourceObject(const rapidjson::Value* resource, std::string* path, int* type) const {
    if (!resource || !resource->IsObject()) return false;
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    const char* text = dh->getStringValue_json(*resource, "path");
    if (!text || !*text) return false;
    *type = dh->getIntValue_json(*resource, "resourceType") == 1 ? 1 : 0;
    *path = *type == 1 ? std::string(text) : resourceFilePath(text);
    return true;
}

bool WidgetPropertiesReader::readResource(const rapidjson::Value& options, const char* key, std::string* path,
                                          int* type) const {
    // The table belongs to one object, recognised by its address and not by its content. Any other
    // object, or a key without a number, takes the lookup by name below.
    if (&options == m_optionsOf) {
        int known = layoutOptionOf(key, key ? std::strlen(key) : 0);
        if (known >= 0) return readResourceObject(m_options.value[known], path, type);
    }
    return readResourceObject(DictionaryHelper::shareHelper()->getValue_json(options, key), path, type);
}

bool WidgetPropertiesReader::readResource(const rapidjson::Value& options, LayoutOption key, std::string* path,
                                          int* type) const {
    return readResourceObject(option(options, key), path, type);
}

// Turns the number back into its key text and searches the object itself, so it works without a
// filled table.
const rapidjson::Value* WidgetPropertiesReader::optionLookedUp(const rapidjson::Value& options,
                                                               LayoutOption key) const {
    return DictionaryHelper::shareHelper()->getValue_json(options, layoutOptionName(key));
}

void WidgetPropertiesReader::loadTextureAtlas(const std::string& plistPath) {
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plistPath);
}

void WidgetPropertiesReader::reportMissingDesignSize(const char* fileName) {
    log("GUIReader: layout [%s] has no design size; the window size is used", fileName ? fileName : "");
}

void WidgetPropertiesReader::readAnimations(const char* fileName, const rapidjson::Value& animation, Widget* root) {
    ActionManager::shareManager()->initWithDictionary(fileName, animation, root);
}

Widget* WidgetPropertiesReader::createWidget(const rapidjson::Value& document, const char* fileDirectory,
                                             const char* fileName) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    m_strFilePath = fileDirectory ? fileDirectory : "";
    m_fileName = fileName ? fileName : "";

    // Atlases are loaded before any widget is made, so that their frames are already in the shared
    // cache when widgets are built.
    int textures = dh->getArrayCount_json(document, "textures");
    for (int i = 0; i < textures; ++i) {
        const char* entry = dh->getStringValueFromArray_json(document, "textures", i);
        if (!entry || !*entry) continue;
        loadTextureAtlas(resourceFilePath(entry));
    }

    float width = dh->getFloatValue_json(document, "designWidth", -1.0f);
    float height = dh->getFloatValue_json(document, "designHeight", -1.0f);
    CCSize designSize(width, height);
    // One bad dimension replaces both: a designWidth of 960 without a designHeight gives the
    // window size, not a mix. The missing value reads as -1 and fails the test.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        reportMissingDesignSize(fileName);
        designSize = CCDirector::sharedDirector()->getWinSize();
    }
    (m_owner ? m_owner : GUIReader::shareReader())->storeFileDesignSize(fileName, designSize);

    // Left from an earlier build, these would misplace the depth bound and report an old failure.
    m_widgetDepth = 0;
    m_rootFailure.clear();
    const rapidjson::Value* tree = dh->getValue_json(document, "widgetTree");
    Widget* root = nullptr;
    if (tree && tree->IsObject()) root = widgetFromJsonDictionary(*tree);
    else m_rootFailure = "no \"widgetTree\" object";
    // Runs whether or not a root was built, so it has to stay ahead of the early return.
    endTextureAtlases();
    if (!root) return nullptr;

    CCSize rootSize = root->getSize();
    // Both dimensions must be exactly zero: a root of 0 by 100 keeps its size, and so does a root
    // that is not a Layout.
    if (rootSize.width == 0.0f && rootSize.height == 0.0f) {
        if (Layout* panel = dynamic_cast<Layout*>(root)) panel->setSize(designSize);
    }
    readAnimations(fileName, dh->getSubDictionary_json(document, "animation"), root);
    return root;
}

void WidgetPropertiesReader::reportSkippedWidget(const std::string& what) {
    // The root's failure is the layout's: the layout reader's one line says it.
    if (m_widgetDepth == 0) {
        m_rootFailure = what;
        return;
    }
    log("GUIReader: layout [%s]: %s; skipped with its children", m_fileName.c_str(), what.c_str());
}

namespace {

// The first "classname", "options" and "children" of a widget object.
struct WidgetObjectParts {
    const rapidjson::Value* classname = nullptr;
    const rapidjson::Value* options = nullptr;
    const rapidjson::Value* children = nullptr;
    // Collects the three members in one pass, with the name's length choosing the single compare
    // needed. Types are not checked here, so a first "classname" holding a number still hides a
    // later one holding text, and the widget is then skipped.
    explicit WidgetObjectParts(const rapidjson::Value& widgetObject) {
        if (!widgetObject.IsObject()) return;
        for (rapidjson::Value::ConstMemberIterator it = widgetObject.MemberBegin(), end = widgetObject.MemberEnd();
             it != end; ++it) {
            const rapidjson::Value& name = it->name;
            const char* text = name.GetString();
            switch (name.GetStringLength()) {
                case 7:
                    if (!options && std::memcmp(text, "options", 7) == 0) options = &it->value;
                    break;
                case 8:
                    if (!children && std::memcmp(text, "children", 8) == 0) children = &it->value;
                    break;
                case 9:
                    if (!classname && std::memcmp(text, "classname", 9) == 0) classname = &it->value;
                    break;
                default:
                    break;
            }
        }
    }
};

}  // namespace

Widget* WidgetPropertiesReader::widgetFromJsonDictionary(const rapidjson::Value& widgetObject) {
    WidgetObjectParts parts(widgetObject);
    const char* classname = parts.classname && parts.classname->IsString() ? parts.classname->GetString() : nullptr;
    if (!classname) {
        reportSkippedWidget("a widget without a text \"classname\"");
        return nullptr;
    }
    // Options that are missing or not an object are replaced by a shared empty one, so a widget
    // with just a class name is still built, from defaults.
    const rapidjson::Value& options =
        parts.options && parts.options->IsObject() ? *parts.options : DictionaryHelper::emptyObject();
    Widget* widget = nullptr;
    {
        // The table serves this object while its widget is made; a nested
        // build closes it (reads then look their keys up).
        m_options.fill(options);
        m_optionsOf = &options;
        m_kindName = classname;
        m_kind = layoutWidgetKindOf(classname);
        widget = createWidgetForClass(classname, options);
        // Closed before the children are built, because each child refills the same table. Left
        // open, a later read of this widget's options would match the address and get a child's
        // values.
        m_optionsOf = nullptr;
        m_kindName = nullptr;
    }
    // Returning here leaves the children unvisited, so a class that is not built loses its whole
    // subtree.
    if (!widget) {
        reportSkippedWidget(std::string("widget class [") + classname + "] is not built here");
        return nullptr;
    }
    addChildrenFrom(widget, parts.children);
    return widget;
}

// Scans the widget object again for its "children"; a value that is not an object has none and
// adds nothing.
void WidgetPropertiesReader::addChildrenFromJsonDictionary(Widget* parent, const rapidjson::Value& widgetObject) {
    addChildrenFrom(parent, WidgetObjectParts(widgetObject).children);
}

void WidgetPropertiesReader::addChildrenFrom(Widget* parent, const rapidjson::Value* children) {
    if (!children || !children->IsArray() || children->Empty()) return;
    // The root is at depth 0, so the deepest widgets are at depth 255, which makes 256 levels. A
    // widget there is kept but its children are dropped, with one log line for each such parent.
    if (m_widgetDepth + 1 >= kLayoutMaxWidgetDepth) {
        log("GUIReader: layout [%s]: widgets nested deeper than %d levels are skipped", m_fileName.c_str(),
            kLayoutMaxWidgetDepth);
        return;
    }
    ++m_widgetDepth;
    for (rapidjson::Value::ConstValueIterator it = children->Begin(), end = children->End(); it != end; ++it) {
        // Entries that are not objects are passed over without a log line, and a child that fails
        // does not stop its siblings.
        if (!it->IsObject()) continue;
        Widget* child = widgetFromJsonDictionary(*it);
        if (child) addChildWidget(parent, child);
    }
    // Must balance the increment above; the loop has no early exit, so later siblings of the
    // parent see the right depth.
    --m_widgetDepth;
}

void WidgetPropertiesReader::addChildWidget(Widget* parent, Widget* child) { parent->addChild(child); }

// Applies the properties common to widgets. Most setters run even when their key is missing and so
// overwrite what the widget had; ignoreSize, the size and the anchor point are left alone unless
// given.
void WidgetPropertiesReader::setPropsForWidgetFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    if (optionIsBool(options, kOpt_ignoreSize))
        widget->ignoreContentAdaptWithSize(optionBool(options, kOpt_ignoreSize));
    widget->setSizeType(optionInt(options, kOpt_sizeType) == 1 ? SIZE_PERCENT : SIZE_ABSOLUTE);
    widget->setPositionType(optionInt(options, kOpt_positionType) == 1 ? POSITION_PERCENT
                                                                                : POSITION_ABSOLUTE);
    widget->setSizePercent(CCPoint(optionFloat(options, kOpt_sizePercentX),
                                   optionFloat(options, kOpt_sizePercentY)));
    widget->setPositionPercent(CCPoint(optionFloat(options, kOpt_positionPercentX),
                                       optionFloat(options, kOpt_positionPercentY)));
    // Width and height count only as a pair: with one of them missing the widget keeps its present
    // size. Negative values become 0.
    if (optionIsNumber(options, kOpt_width) && optionIsNumber(options, kOpt_height))
        widget->setSize(CCSize(std::max(0.0f, optionFloat(options, kOpt_width)),
                               std::max(0.0f, optionFloat(options, kOpt_height))));
    widget->setTag(optionInt(options, kOpt_tag));
    widget->setActionTag(optionInt(options, kOpt_actiontag));
    widget->setTouchEnabled(optionBool(options, kOpt_touchAble));
    widget->setName(optionText(options, kOpt_name, ""));
    widget->setPosition(CCPoint(optionFloat(options, kOpt_x), optionFloat(options, kOpt_y)));
    if (optionIsNumber(options, kOpt_anchorPointX) || optionIsNumber(options, kOpt_anchorPointY)) {
        // A single given coordinate keeps the other from the widget: anchorPointX 0 on an anchor
        // of (0.5, 0.5) gives (0, 0.5).
        CCPoint anchor = widget->getAnchorPoint();
        widget->setAnchorPoint(CCPoint(optionFloat(options, kOpt_anchorPointX, anchor.x),
                                       optionFloat(options, kOpt_anchorPointY, anchor.y)));
    }
    widget->setScaleX(optionFloat(options, kOpt_scaleX, 1.0f));
    widget->setScaleY(optionFloat(options, kOpt_scaleY, 1.0f));
    widget->setRotation(optionFloat(options, kOpt_rotation));
    widget->setVisible(optionBool(options, kOpt_visible, true));
    widget->setZOrder(optionInt(options, kOpt_ZOrder));
}

// Missing keys mean opaque white, and this is set even when the options name no colour, replacing
// any colour set earlier.
void WidgetPropertiesReader::setColorPropsForWidgetFromJsonDictionary(Widget* widget,
                                                                      const rapidjson::Value& options) {
    widget->setOpacity(widgetColourByte(optionInt(options, kOpt_opacity, 255)));
    widget->setColor(ccc3(widgetColourByte(optionInt(options, kOpt_colorR, 255)),
                          widgetColourByte(optionInt(options, kOpt_colorG, 255)),
                          widgetColourByte(optionInt(options, kOpt_colorB, 255))));
}

}  // namespace engine
