// Script unit "Graphics": fonts, pens, brushes, canvases, bitmaps, icons,
// metafiles and pictures with the constants of their enumerations.
#pragma once

class TRAI2Adapter;

void RegisterGraphicsBindings(TRAI2Adapter& adapter);
