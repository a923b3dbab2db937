// A decoded picture made to fill a place on the screen: the centre cropped to the shape the
// place is shown in, then resampled to the place's pixels, in linear light.
#pragma once

#include "tools/common/picture.h"
#include "tools/invitation/picture_decode.h"

namespace invitation {

// Called by the picture fitting. Returns PICTURE (turned as its orientation says, alpha laid
// over black) cropped to fill a place of WIDTH x HEIGHT pixels, each shown PIXEL_ASPECT times
// as tall as wide, and resampled to them: an area average where it shrinks, bilinear where it
// grows. Colours are gamma-encoded (as the DAC takes them), 0..1.
gen::Image FillPlace(const DecodedPicture& picture, int width, int height, double pixelAspect);

} // namespace invitation
