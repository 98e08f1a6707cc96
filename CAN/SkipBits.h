#pragma once

#include "CAN/MappedValue.h"

// Takes a field of the width off the low end of the payload without reading it. A
// payload shorter than the width is a wrong mapping definition: it is reported as a
// fatal error, the missing bits read as absent, and the payload ends up empty.
void SkipBits(Bits& data, unsigned int width, const char* file, int line, const char* function);
