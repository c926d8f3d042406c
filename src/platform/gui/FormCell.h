#pragma once

#include "platform/gui/TableViewCell.h"

#include <QLabel>
#include <QPointer>
#include <optional>

// A plain view filled with one colour that follows a theme key path. It paints the colour
// itself rather than through its palette: the application's style sheet, re-applied on a
// theme change, can put back a palette set before it.
class FormColorView : public QWidget {
    Q_OBJECT
public:
    explicit FormColorView(const QString& keyPath = {}, QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // Binds the colour to a theme key path (replacing an earlier one).
    void bindColor(const QString& keyPath);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The accessory at the right end of a form cell: a chevron for rows that open something,
// a check mark for chosen options. It draws the chevron in its text colour and the check
// mark in the accent colour (Highlight), both from its palette, so theme bindings on the
// accessory and the cell colour it.
class FormAccessoryView : public QWidget {
    Q_OBJECT
public:
    enum class Type { none, disclosureIndicator, checkmark };

    explicit FormAccessoryView(QWidget* parent = nullptr);
    Type type() const { return type_; }
    void setType(Type type);
    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Type type_ = Type::none;
};

// The cell of a form row. From left to right: an optional image, the title (textLabel), the
// kind's control (a text field, a slider, a switch...), the detail text (detailTextLabel)
// and the accessory. The title takes its natural width, or a share of the row's width when
// one is set; a stretching control takes the space that is left, any other control its
// natural width at the right. Rows of the form library keep their cell (isKeptByOwner).
class FormCell : public TableViewCell {
    Q_OBJECT
public:
    explicit FormCell(QWidget* parent = nullptr);

    // The fixed height of the row; none for the table's default.
    std::optional<qreal> rowHeight() const { return rowHeight_; }
    void setRowHeight(std::optional<qreal> height) { rowHeight_ = height; }

    using AccessoryType = FormAccessoryView::Type;
    AccessoryType accessoryType() const;
    void setAccessoryType(AccessoryType type);
    // The accessory's view, when the type is not none.
    FormAccessoryView* accessoryView() const;

    // A plain view behind the content (owned; the old one is deleted).
    QWidget* backgroundView() const { return backgroundView_; }
    void setBackgroundView(QWidget* view);

    // The image at the left (made on first use); hasImageView() says whether there is one.
    QLabel* imageView();
    bool hasImageView() const { return imageView_ != nullptr; }

    // The kind's control (owned by the cell).
    QWidget* control() const { return control_; }
    void setControl(QWidget* control, bool stretches);

    // The title's share of the row's width (0.7 for 70 %), or none for its natural width.
    std::optional<qreal> titlePercentage() const { return titlePercentage_; }
    void setTitlePercentage(std::optional<qreal> percentage);

    // Lays out the cell's parts now.
    void layoutContent();

    // The height a title that takes a share of the row and wraps needs in a cell of that
    // width (no more than the title's maximum height), with a little room above and below;
    // 0 for any other title.
    int wrappedTitleHeight(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the label's text takes on one line.
    static int naturalWidth(const QLabel* label);
    static int longestWordWidth(const QLabel* label);
    static void wrapForFit(QLabel* label, bool wraps, bool& wrappedHere);

    std::optional<qreal> rowHeight_;
    FormAccessoryView* accessory_ = nullptr;
    QPointer<QWidget> backgroundView_;
    QLabel* imageView_ = nullptr;
    QPointer<QWidget> control_;
    bool controlStretches_ = false;
    std::optional<qreal> titlePercentage_;
    bool titleWrapped_ = false; // wrapped by the layout to make room for the value
    bool detailWrapped_ = false;
};
