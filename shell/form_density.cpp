/*
 * Fits a form to a density in two steps: the dpi gives a whole-pixel text height, and that height
 * over the design height then scales the geometry, so text and boxes grow alike. SizeLabelsToText
 * measures fonts as they stand, so it belongs after FitFormToDensity.
 */
#include "shell/form_density.h"

#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>

namespace shell {

int MulDiv(int number, int numerator, int denominator) {
    const int64_t product = int64_t{number} * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // Division truncates, so a remainder of at least half the denominator moves the quotient one
    // away from zero: 12 * 100 / 96 leaves 12, remainder 48, and gives 13.
    if (2 * (remainder < 0 ? -remainder : remainder) >= (denominator < 0 ? -int64_t{denominator} : denominator)) {
        quotient += ((product < 0) == (denominator < 0)) ? 1 : -1;
    }
    return static_cast<int>(quotient);
}

int TextHeightAt(int logicalDpi) { return MulDiv(kDesignTextHeight, logicalDpi, kDesignDpi); }

void FitFormToDensity(QWidget& form, int logicalDpi) {
    const int textHeight = TextHeightAt(logicalDpi);
    auto withTextHeight = [textHeight](QFont font) {
        font.setPixelSize(textHeight);
        return font;
    };
    form.setFont(withTextHeight(form.font()));
    for (QWidget* control : form.findChildren<QWidget*>()) {
        // Controls without a font of their own inherit the form's.
        if (control->testAttribute(Qt::WA_SetFont)) control->setFont(withTextHeight(control->font()));
    }

    // At 100 dpi the text height is 13, so a width of 100 becomes 108, not the 104 of plain dpi
    // scaling.
    auto scale = [textHeight](int value) { return MulDiv(value, textHeight, kDesignTextHeight); };
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect place = control->geometry();
        control->setGeometry(scale(place.x()), scale(place.y()), scale(place.width()), scale(place.height()));
    }
    const QSize client = form.minimumSize();
    form.setFixedSize(scale(client.width()), scale(client.height()));
}

void SizeLabelsToText(QWidget& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool()) continue;
        label->resize(label->fontMetrics().horizontalAdvance(label->text()), label->height());
    }
}

}  // namespace shell
