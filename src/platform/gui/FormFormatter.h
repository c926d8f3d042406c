#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// Turns a row's number into text and text back into a number, and says where
// the cursor goes when a field's text is replaced by its formatted form.
class FormFormatter {
public:
    virtual ~FormFormatter() = default;
    virtual QString string(double value) const = 0;
    // None when the text is not a number.
    virtual std::optional<double> value(const QString& text) const = 0;
    // The cursor's place in formatted, given the text the user typed and the
    // cursor there.
    virtual int cursorPosition(const QString& typed, int cursor, const QString& formatted) const;
};

// Decimal numbers in a locale, without group separators. Both the locale's
// decimal separator and "." read as the decimal point, so "442,5" and "442.5"
// are the same number under a German locale; an English one reads "442.5".
class NumberFormatter : public FormFormatter {
public:
    explicit NumberFormatter(const QLocale& locale = QLocale());

    QLocale locale() const { return locale_; }
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 2;

    QString string(double value) const override;
    std::optional<double> value(const QString& text) const override;

private:
    QLocale locale_;
};
