#pragma once

#include "platform/gui/FormFormatter.h"

#include <QLocale>

// The formatter of the temperament editor's offset fields. It shows cents with up to five
// fraction digits in the locale's format, without group separators (a German reading
// would take "1.200" for 1.2). Reading keeps only digits, "-" and the decimal separators
// (the locale's and ".", which both read as the decimal point) and never fails: text that
// is still not a number reads as 0, so "12a3" is 123 and, under an English locale, "1,5"
// is 15. Only an empty text is no value.
class TemperamentFormatter : public NumberFormatter {
public:
    explicit TemperamentFormatter(const QLocale& locale = QLocale());

    // A value that rounds to nothing shows as "0", never "-0".
    QString string(double value) const override;
    std::optional<double> value(const QString& text) const override;
    // The cursor moves by the change in length; where that lands outside the new text it
    // stays where it was.
    int cursorPosition(const QString& typed, int cursor, const QString& formatted) const override;

    // The reading rule on its own: none for an empty text, else the number or 0.
    static std::optional<double> read(const QString& text, const QLocale& locale);
};
