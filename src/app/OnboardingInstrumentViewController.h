#pragma once

#include "app/OnboardingEntrance.h"
#include "app/OnboardingPage.h"
#include "model/Instruments.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class CollectionView;

namespace Ui {
class OnboardingInstrumentViewController;
}

// The onboarding page that asks for the instrument: a two-column grid of the instrument
// presets, faded out at its top and bottom edges, that rises into place once the page
// loads. A preset becomes the transposition; "Skip" keeps the transposition as it is.
// Content from the interface file OnboardingInstrumentViewController.ui.
class OnboardingInstrumentViewController : public OnboardingPage,
                                           public CollectionViewDataSource,
                                           public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit OnboardingInstrumentViewController(std::shared_ptr<OnboardingNavigator> navigator);
    ~OnboardingInstrumentViewController() override;

    // Outlets of the interface file.
    QPointer<CollectionView> collectionView;
    QPointer<QWidget> collectionViewHolder;
    QPointer<QLabel> titleLabel;
    QPointer<QPushButton> skipButton;

    // The text of a preset's cell: the name, after the name of its key in the current
    // notation for the instruments that are known by their key.
    static QString cellText(Instruments preset);

    // A grid item chosen: the preset becomes the transposition.
    void didSelectItem(const IndexPath& indexPath);
    // "Skip".
    void nextAction();

    // The grid's entrance (null before the view loads).
    OnboardingEntrance* entrance() const { return entrance_; }

    static constexpr int itemHeight = 56;
    // Share of the grid's height faded out at the top and at the bottom.
    static constexpr qreal edgeFade = 0.05;

    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    QWidget* cellForItem(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItem(
        CollectionView* collectionView, CollectionViewFlowLayout* layout, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateEdgeFade();

    Ui::OnboardingInstrumentViewController* ui_;
    QPointer<OnboardingEntrance> entrance_;
};
