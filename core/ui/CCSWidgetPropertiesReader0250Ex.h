#pragma once
// The game's property reader for layouts before version 250: the engine's
// 0250 reader with the game's additions (CCSWidgetPropertiesReaderEx.h).
// Lives for one widgetFromJsonFile call. Main thread only.
#include "core/ui/CCSWidgetPropertiesReaderEx.h"
#include "engine/guireader/WidgetPropertiesReader0250.h"

class CCSWidgetPropertiesReader0250Ex : public CCSWidgetPropertiesReaderEx<engine::WidgetPropertiesReader0250> {};
