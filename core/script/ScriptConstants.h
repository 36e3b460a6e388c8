#pragma once
// Numeric constants the binding modules publish to scripts. Enumerations owned
// by a subsystem (view levels, list directions, events) are defined here until
// that subsystem lands, then move next to their code with the same values.
#include <climits>

// Script events of the generic delegate.
enum {
    kLuaEventKeyBack = 0,
    kLuaEventKeyMenu = 1,
    kLuaEventAppEnterBackground = 2,
    kLuaEventAppEnterForeground = 3,
};

// Target platforms (this build reports Android, which scripts branch on).
enum {
    CC_PLATFORM_UNKNOW = 0,
    CC_PLATFORM_IOS = 1,
    CC_PLATFORM_ANDROID = 2,
    CC_PLATFORM_WIN32 = 3,
    CC_PLATFORM_LINUX = 5,
    CC_PLATFORM_MAC = 8,
};
#ifndef CC_TARGET_PLATFORM
#define CC_TARGET_PLATFORM CC_PLATFORM_ANDROID
#endif

// OpenGL ES enumeration values scripts pass to texture parameters (no GL
// header exists in the headless build).
#ifndef GL_TEXTURE
#define GL_TEXTURE 0x1702
#endif
#ifndef GL_NEAREST
#define GL_NEAREST 0x2600
#endif
#ifndef GL_LINEAR
#define GL_LINEAR 0x2601
#endif
#ifndef GL_REPEAT
#define GL_REPEAT 0x2901
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

enum ModelViewLevel {
    ModelViewLevel_Default = 0,
    ModelViewLevel_Normal = 1,
    ModelViewLevel_MessageBox = 2,
    ModelViewLevel_Lock = 3,
};

// The touch priority of a modal layer at a view level: −128 − 10 × level
// (higher levels are asked first), clamped to the int range.
inline int modalTouchPriority(int viewLevel) {
    long long p = -128LL - 10LL * static_cast<long long>(viewLevel);
    if (p < INT_MIN) return INT_MIN;
    if (p > INT_MAX) return INT_MAX;
    return static_cast<int>(p);
}

// Encrypt-config slots.
#include "core/util/UserDefaultType.h"

enum { kHtmlEventHref = 0 };

enum {
    kAnimationStart = 0,
    kAnimationFinish = 1,
    kAnimationStop = 2,
    kAnimationPlaying = 3,
    kAnimationStatusMax = 4,
};

enum {
    SCENE_COMPONENT_CCSPRITE = 0,
    SCENE_COMPONENT_TILEDMAP = 1,
    SCENE_COMPONENT_PARTICLE = 2,
    SCENE_COMPONENT_CCARMATURE = 3,
    SCENE_COMPONENT_AUDIO = 4,
    SCENE_COMPONENT_ATTRIBUTE = 5,
    SCENE_COMPONENT_BACKAUDIO = 6,
    SCENE_COMPONENT_GUI = 7,
    SCENE_COMPONENT_MAX = 8,
};

enum {
    LISTVIEW_DIR_NONE = 0,
    LISTVIEW_DIR_VERTICAL = 1,
    LISTVIEW_DIR_HORIZONTAL = 2,
};
enum {
    LISTVIEW_MOVE_DIR_NONE = 0,
    LISTVIEW_MOVE_DIR_UP = 1,
    LISTVIEW_MOVE_DIR_DOWN = 2,
    LISTVIEW_MOVE_DIR_LEFT = 3,
    LISTVIEW_MOVE_DIR_RIGHT = 4,
};
enum {
    LISTVIEW_EVENT_INIT_CHILD = 0,
    LISTVIEW_EVENT_UPDATE_CHILD = 1,
};
enum {
    CCS_SCROLLVIEW_EVENT_SCROLL_TO_TOP = 0,
    CCS_SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM = 1,
    CCS_SCROLLVIEW_EVENT_SCROLL_TO_LEFT = 2,
    CCS_SCROLLVIEW_EVENT_SCROLL_TO_RIGHT = 3,
    CCS_SCROLLVIEW_EVENT_SCROLLING = 4,
    CCS_SCROLLVIEW_EVENT_BOUNCE_TOP = 5,
    CCS_SCROLLVIEW_EVENT_BOUNCE_BOTTOM = 6,
    CCS_SCROLLVIEW_EVENT_BOUNCE_LEFT = 7,
    CCS_SCROLLVIEW_EVENT_BOUNCE_RIGHT = 8,
};
// UI_TEX_TYPE_* live in engine/gui/GuiConstants.h, CCSTEXTFIELDEX_EVENT_* in
// core/ui/CCSTextFieldEx.h (UIInterface.pkg includes both).
enum {
    CCS_ATLAS_TYPE_DEFAULT = 0,
    CCS_ATLAS_TYPE_LABEL = 1,
    CCS_ATLAS_TYPE_SPRITE = 2,
    CCS_ATLAS_TYPE_ARMATURE = 3,
    CCS_ATLAS_TYPE_HEADER = 4,
};

enum { kTableViewMoveOver = 1000 };
