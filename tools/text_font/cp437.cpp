// The converter's own knowledge of code page 437: the look-alikes that fonts carry instead of
// some of its characters.
#include "tools/text_font/psf.h"

// Characters that fonts often carry under a look-alike instead (the code page's sharp s is
// also the Greek beta, its micro sign the Greek mu, and so on).
const Cp437Alternate Cp437Alternates[] = {
    {0xE1, 0x03B2}, {0xE6, 0x03BC}, {0xED, 0x03D5}, {0xED, 0x2205}, {0xEE, 0x2208},
    {0xF9, 0x2022}, {0xFA, 0x2219}, {0xFF, 0x0020}, {0x07, 0x25CF}, {0xFE, 0x25AA},
};
const int Cp437AlternateCount = sizeof Cp437Alternates / sizeof Cp437Alternates[0];
