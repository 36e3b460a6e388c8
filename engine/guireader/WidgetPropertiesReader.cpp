#include "engine/guireader/WidgetPropertiesReader.h"

#include <algorithm>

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

uint8_t widgetColourByte(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

}  // namespace

WidgetPropertiesReader::WidgetPropertiesReader() = default;
WidgetPropertiesReader::~WidgetPropertiesReader() = default;

std::string WidgetPropertiesReader::resourceFilePath(const char* path) const {
    if (!path || !*path) return std::string();
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string own = fu->fullPathForFilename(path);
    if (fu->isFileExist(own)) return own;
    return m_strFilePath + path;
}

bool WidgetPropertiesReader::readResource(const rapidjson::Value& options, const char* key, std::string* path,
                                          int* type) const {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    const rapidjson::Value& resource = dh->getSubDictionary_json(options, key);
    const char* text = dh->getStringValue_json(resource, "path");
    if (!text || !*text) return false;
    *type = dh->getIntValue_json(resource, "resourceType") == 1 ? 1 : 0;
    *path = *type == 1 ? std::string(text) : resourceFilePath(text);
    return true;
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

    int textures = dh->getArrayCount_json(document, "textures");
    for (int i = 0; i < textures; ++i) {
        const char* entry = dh->getStringValueFromArray_json(document, "textures", i);
        if (!entry || !*entry) continue;
        loadTextureAtlas(resourceFilePath(entry));
    }

    float width = dh->getFloatValue_json(document, "designWidth", -1.0f);
    float height = dh->getFloatValue_json(document, "designHeight", -1.0f);
    CCSize designSize(width, height);
    if (!(width > 0.0f) || !(height > 0.0f)) {
        reportMissingDesignSize(fileName);
        designSize = CCDirector::sharedDirector()->getWinSize();
    }
    (m_owner ? m_owner : GUIReader::shareReader())->storeFileDesignSize(fileName, designSize);

    m_widgetDepth = 0;
    m_rootFailure.clear();
    const rapidjson::Value* tree = dh->getValue_json(document, "widgetTree");
    Widget* root = nullptr;
    if (tree && tree->IsObject()) root = widgetFromJsonDictionary(*tree);
    else m_rootFailure = "no \"widgetTree\" object";
    endTextureAtlases();
    if (!root) return nullptr;

    CCSize rootSize = root->getSize();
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

Widget* WidgetPropertiesReader::widgetFromJsonDictionary(const rapidjson::Value& widgetObject) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    const char* classname = dh->getStringValue_json(widgetObject, "classname");
    if (!classname) {
        reportSkippedWidget("a widget without a text \"classname\"");
        return nullptr;
    }
    const rapidjson::Value& options = dh->getSubDictionary_json(widgetObject, "options");
    Widget* widget = nullptr;
    {
        DictionaryHelper::ObjectIndex indexed(options);
        widget = createWidgetForClass(classname, options);
    }
    if (!widget) {
        reportSkippedWidget(std::string("widget class [") + classname + "] is not built here");
        return nullptr;
    }
    addChildrenFromJsonDictionary(widget, widgetObject);
    return widget;
}

void WidgetPropertiesReader::addChildrenFromJsonDictionary(Widget* parent, const rapidjson::Value& widgetObject) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    int count = dh->getArrayCount_json(widgetObject, "children");
    if (count == 0) return;
    if (m_widgetDepth + 1 >= kLayoutMaxWidgetDepth) {
        log("GUIReader: layout [%s]: widgets nested deeper than %d levels are skipped", m_fileName.c_str(),
            kLayoutMaxWidgetDepth);
        return;
    }
    ++m_widgetDepth;
    for (int i = 0; i < count; ++i) {
        const rapidjson::Value* element = dh->getArrayElement_json(widgetObject, "children", i);
        if (!element || !element->IsObject()) continue;
        Widget* child = widgetFromJsonDictionary(*element);
        if (child) addChildWidget(parent, child);
    }
    --m_widgetDepth;
}

void WidgetPropertiesReader::addChildWidget(Widget* parent, Widget* child) { parent->addChild(child); }

void WidgetPropertiesReader::setPropsForWidgetFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    if (dh->isBoolean_json(options, "ignoreSize"))
        widget->ignoreContentAdaptWithSize(dh->getBooleanValue_json(options, "ignoreSize"));
    widget->setSizeType(dh->getIntValue_json(options, "sizeType") == 1 ? SIZE_PERCENT : SIZE_ABSOLUTE);
    widget->setPositionType(dh->getIntValue_json(options, "positionType") == 1 ? POSITION_PERCENT
                                                                                : POSITION_ABSOLUTE);
    widget->setSizePercent(CCPoint(dh->getFloatValue_json(options, "sizePercentX"),
                                   dh->getFloatValue_json(options, "sizePercentY")));
    widget->setPositionPercent(CCPoint(dh->getFloatValue_json(options, "positionPercentX"),
                                       dh->getFloatValue_json(options, "positionPercentY")));
    if (dh->isNumber_json(options, "width") && dh->isNumber_json(options, "height"))
        widget->setSize(CCSize(std::max(0.0f, dh->getFloatValue_json(options, "width")),
                               std::max(0.0f, dh->getFloatValue_json(options, "height"))));
    widget->setTag(dh->getIntValue_json(options, "tag"));
    widget->setActionTag(dh->getIntValue_json(options, "actiontag"));
    widget->setTouchEnabled(dh->getBooleanValue_json(options, "touchAble"));
    widget->setName(dh->getStringValue_json(options, "name", ""));
    widget->setPosition(CCPoint(dh->getFloatValue_json(options, "x"), dh->getFloatValue_json(options, "y")));
    if (dh->isNumber_json(options, "anchorPointX") || dh->isNumber_json(options, "anchorPointY")) {
        CCPoint anchor = widget->getAnchorPoint();
        widget->setAnchorPoint(CCPoint(dh->getFloatValue_json(options, "anchorPointX", anchor.x),
                                       dh->getFloatValue_json(options, "anchorPointY", anchor.y)));
    }
    widget->setScaleX(dh->getFloatValue_json(options, "scaleX", 1.0f));
    widget->setScaleY(dh->getFloatValue_json(options, "scaleY", 1.0f));
    widget->setRotation(dh->getFloatValue_json(options, "rotation"));
    widget->setVisible(dh->getBooleanValue_json(options, "visible", true));
    widget->setZOrder(dh->getIntValue_json(options, "ZOrder"));
}

void WidgetPropertiesReader::setColorPropsForWidgetFromJsonDictionary(Widget* widget,
                                                                      const rapidjson::Value& options) {
    DictionaryHelper* dh = DictionaryHelper::shareHelper();
    widget->setOpacity(widgetColourByte(dh->getIntValue_json(options, "opacity", 255)));
    widget->setColor(ccc3(widgetColourByte(dh->getIntValue_json(options, "colorR", 255)),
                          widgetColourByte(dh->getIntValue_json(options, "colorG", 255)),
                          widgetColourByte(dh->getIntValue_json(options, "colorB", 255))));
}

}  // namespace engine
