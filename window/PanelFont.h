// The window's font: the small sans-serif the panel was laid out for, or the closest one installed.
#pragma once

#include <QFont>

namespace varnox {

// Character heights in pixels of the 96-dpi layout: 8 point text, the 14 point readout.
constexpr int PanelFontPixels = 11;
constexpr int ReadoutFontPixels = 19;

QFont PanelFont(int pixelSize);

}  // namespace varnox
