#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace Ui {
class OnboardingInstrumentCell;
}

// One instrument of the onboarding grid: its name in bold white on a raised pill of the
// theme's tint (read once). Content from the interface file OnboardingInstrumentCell.ui.
class OnboardingInstrumentCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "OnboardingInstrumentCell";
    static constexpr int fontPointSize = 14;
    static constexpr qreal shadowOpacity = 0.2;
    // The bottom strip of the cell holds the pill's shadow.
    static constexpr int shadowMargin = 8;

    explicit OnboardingInstrumentCell(QWidget* parent = nullptr);
    ~OnboardingInstrumentCell() override;

    // Outlet of the interface file.
    QPointer<QLabel> textLabel;

    // The pill and the shadow's colour; invalid when the theme gave none.
    QColor tintColor() const { return tint_; }
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::OnboardingInstrumentCell* ui_;
    QColor tint_;
};
