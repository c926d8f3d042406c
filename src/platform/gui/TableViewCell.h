#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

class Scheduler;

// One row of a TableView. A plain cell shows a title (textLabel) and, below it, a subtitle
// (detailTextLabel); cells of their own kind add their widgets and override
// prepareForReuse(). The selected look is the selectedBackgroundView, shown under the
// content while the row is selected.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class SelectionStyle { none, normal };

    explicit TableViewCell(QWidget* parent = nullptr);

    // The name the table registered the cell's kind under; empty for a cell that is never reused.
    QString reuseIdentifier() const { return reuseIdentifier_; }

    // A cell that belongs to something else (a form row keeps its one cell for its whole
    // life): the table only hides it when it leaves the screen, never reuses or deletes it.
    bool isKeptByOwner() const { return keptByOwner_; }
    void setKeptByOwner(bool kept) { keptByOwner_ = kept; }

    // Called by the table when the cell is taken from the reuse queue, before the data
    // source fills it again.
    virtual void prepareForReuse() { }

    // The built-in labels, created on first use.
    QLabel* textLabel();
    QLabel* detailTextLabel();

    // What a screen reader says for the row: its title and subtitle. The table gives it to
    // the cell as its accessible name whenever it lays the cell out.
    virtual QString accessibleText() const;

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }

    QWidget* selectedBackgroundView();
    // Takes ownership; the old view is deleted.
    void setSelectedBackgroundView(QWidget* view);

    bool isSelected() const { return selected_; }
    // Deselecting with animation fades the selected look out over deselectMilliseconds.
    void setSelected(bool selected, bool animated);
    static constexpr int deselectMilliseconds = 300;
    // The selected look's opacity now (0 hidden, 1 shown), for tests and the table.
    qreal selectedBackgroundOpacity() const;

    // The clock of the fade; the table hands on its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TableView;
    void layoutLabels();
    void applySelectedLook(qreal opacity);

    QString reuseIdentifier_;
    bool keptByOwner_ = false;
    SelectionStyle selectionStyle_ = SelectionStyle::normal;
    QLabel* textLabel_ = nullptr;
    QLabel* detailTextLabel_ = nullptr;
    QWidget* selectedBackgroundView_ = nullptr;
    QGraphicsOpacityEffect* selectedOpacity_ = nullptr;
    QPointer<QVariantAnimation> fade_;
    bool selected_ = false;
    Scheduler* scheduler_;
};
