// Button captions that fit their designed buttons in whatever font the machine has.
#pragma once

class QPushButton;

namespace varnox {

// The button sizes were made for a narrow face. Where the caption is wider than the
// button's contents area in the font at hand, its font goes down pixel by pixel to the
// largest size that fits; where it fits, the button is left alone.
void FitCaption(QPushButton* button);

// Whether the caption fits the contents area that the button's style draws it into.
bool CaptionFits(const QPushButton* button);

}  // namespace varnox
