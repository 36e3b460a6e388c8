#pragma once
// Integers read out of engine value objects.
namespace engine {
class CCObject;
class CCString;
}

// The integer value of the object when it is an engine string object
// (as CCStringToInt reads it), else 0 (also for no object).
int CCObjectToInt(const engine::CCObject* object);

// The text's integer value: strtol's reading in base 10 (leading blanks, an
// optional sign, then digits; the rest is ignored), clamped to the 32-bit
// range; 0 for text that does not start with a number, and for no string.
int CCStringToInt(const engine::CCString* string);
