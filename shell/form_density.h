#pragma once
// Fitting a form designed at 96 dpi with 12-pixel text to the screen's density.
class QWidget;

namespace shell {

inline constexpr int kDesignDpi = 96;
inline constexpr int kDesignTextHeight = 12;

// number * numerator / denominator, rounded half away from zero, computed
// without overflow for the small values of a layout.
int MulDiv(int number, int numerator, int denominator);

// The text height at `logicalDpi`: the design height scaled by dpi / 96.
int TextHeightAt(int logicalDpi);

// First the form's font (and every control's own font) gets the text height
// of `logicalDpi`; then every place and size, the form's fixed client size
// included, is scaled by the new text height over the design height. At 96
// dpi nothing moves.
void FitFormToDensity(QWidget& form, int logicalDpi);

// Labels whose description sets the dynamic property autoSize take the
// width of their text in their own font, so a text drawn in a substitute font
// is never clipped. Their place and height stay.
void SizeLabelsToText(QWidget& form);

}  // namespace shell
