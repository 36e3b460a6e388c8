/*
 * Defines the live-object counter shared by ProbeValue's constructors and destructor.
 */
#include "tests/engine/script/GlueProbe.h"

int ProbeValue::live = 0;
