#pragma once
// The game's property reader for layouts of version 250 and later: the
// engine's 0300 reader (list and page views) with the game's additions
// (CCSWidgetPropertiesReaderEx.h). Main thread only.
#include "core/ui/CCSWidgetPropertiesReaderEx.h"
#include "engine/guireader/WidgetPropertiesReader0300.h"

class CCSWidgetPropertiesReader0300Ex : public CCSWidgetPropertiesReaderEx<engine::WidgetPropertiesReader0300> {};
