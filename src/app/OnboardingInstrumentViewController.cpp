/*
 * Builds the instrument page: a grid whose data source and flow-layout delegate is the page
 * itself, with one cell per preset in Instruments::allCases() order. On load it tints the skip
 * button, lays the grid out in two columns of fixed-height items and starts the grid's entrance.
 * It also masks the grid's holder with a vertical opacity gradient, which is redone on every
 * resize of the holder. Choosing a cell stores that preset's instrument as the transposition;
 * choosing and skipping both lead to the experience-level page.
 */
#include "app/OnboardingInstrumentViewController.h"

#include "app/OnboardingEntrance.h"
#include "app/OnboardingInstrumentCell.h"
#include "app/OnboardingNavigator.h"
#include "model/MusicalKey.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeManager.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui_OnboardingInstrumentViewController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <cmath>

namespace {

const QString onboardingInstrumentPage = QStringLiteral("Onboarding Instrument");

// Presets known by their own name alone although they transpose.
bool isNamedAlone(Instruments preset)
{
    switch (preset) {
    case Instruments::AltoFluteG:
    case Instruments::BassClarinet:
    case Instruments::SopranoSax:
    case Instruments::AltoSax:
    case Instruments::TenorSax:
    case Instruments::BaritoneSax:
    case Instruments::FrenchHorn:
        return true;
    default:
        return false;
    }
}

} // namespace

OnboardingInstrumentViewController::OnboardingInstrumentViewController(std::shared_ptr<OnboardingNavigator> navigator)
    : OnboardingPage(std::move(navigator))
    , ui_(new Ui::OnboardingInstrumentViewController)
{
    ui_->setupUi(this);
    collectionView = ui_->collectionView;
    collectionViewHolder = ui_->collectionViewHolder;
    titleLabel = ui_->titleLabel;
    skipButton = ui_->skipButton;
    collectionViewHolder->installEventFilter(this);
    connect(skipButton, &QPushButton::clicked, this, &OnboardingInstrumentViewController::nextAction);
    connect(collectionView, &CollectionView::itemSelected, this, &OnboardingInstrumentViewController::didSelectItem);
}

OnboardingInstrumentViewController::~OnboardingInstrumentViewController()
{
    // The grid asks this page for its cells; it goes first.
    delete collectionView.data();
    delete ui_;
}

QString OnboardingInstrumentViewController::cellText(Instruments preset)
{
    const Instrument instrument = preset.instrument();
    const int t = instrument.transposition;
    // A negative transposition is folded up by 12, so -3 becomes key position 9.
    const int k = t < 0 ? t + 12 : t;
    // Non-transposing instruments (k is 0) and the named-alone presets show only their name.
    if (k == 0 || isNamedAlone(preset))
        return instrument.name;
    const auto key = MusicalKey::fromPosition(k);
    if (!key)
        return instrument.name;
    return key->note().name + QLatin1Char(' ') + instrument.name;
}

void OnboardingInstrumentViewController::viewDidLoad()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(onboardingInstrumentPage));

    QPalette skipPalette = skipButton->palette();
    // Without a theme tint, the skip text keeps the palette's own colour.
    if (const auto tint = ThemeManager::shared().color(QStringLiteral("Global.tintColor")))
        skipPalette.setColor(QPalette::ButtonText, *tint);
    skipButton->setPalette(skipPalette);

    auto layout = std::make_unique<CollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    // The grid's content insets.
    layout->setSectionInset(QMarginsF(10, 16, 10, 16));
    layout->setDelegate(this);
    // The grid takes the layout over; item sizes come from sizeForItem below, through the delegate
    // set above.
    collectionView->setCollectionViewLayout(std::move(layout));
    collectionView->setDataSource(this);
    collectionView->setFrameShape(QFrame::NoFrame);
    collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A clear background: the page shows through.
    collectionView->setAutoFillBackground(false);
    collectionView->viewport()->setAutoFillBackground(false);

    // The entrance moves the grid itself: it fills the grid's parent and follows that parent's
    // resizes.
    entrance_ = new OnboardingEntrance(collectionView);
    entrance_->start(transitionScheduler());
    // Cells are built only now, after the layout and the data source are set.
    collectionView->reloadData();
    updateEdgeFade();
}

bool OnboardingInstrumentViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == collectionViewHolder && event->type() == QEvent::Resize)
        updateEdgeFade();
    return OnboardingPage::eventFilter(watched, event);
}

void OnboardingInstrumentViewController::updateEdgeFade()
{
    // A fresh mask the size of the holder each time it is laid out.
    auto* effect = new QGraphicsOpacityEffect(collectionViewHolder);
    effect->setOpacity(1.0);
    const qreal height = collectionViewHolder->height();
    // The gradient runs down the holder's height. With edgeFade 0.05 and a 400 px holder, the top
    // 20 px and the bottom 20 px ramp between transparent and opaque.
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(edgeFade, Qt::black);
    gradient.setColorAt(1 - edgeFade, Qt::black);
    gradient.setColorAt(1, Qt::transparent);
    effect->setOpacityMask(QBrush(gradient));
    // Setting a new effect makes Qt delete the previous one, so the masks do not pile up.
    collectionViewHolder->setGraphicsEffect(effect);
}

int OnboardingInstrumentViewController::numberOfItemsInSection(CollectionView*, int)
{
    // There is one item per preset in a single section; the section argument is not read.
    return int(Instruments::allCases().size());
}

QWidget* OnboardingInstrumentViewController::cellForItem(CollectionView*, const IndexPath& indexPath)
{
    // A new cell is made on each call and handed to the grid; a position with no preset gives a
    // cell with no text.
    auto* cell = new OnboardingInstrumentCell;
    if (const auto preset = Instruments::fromPosition(indexPath.item))
        cell->textLabel->setText(cellText(*preset));
    return cell;
}

std::optional<QSizeF> OnboardingInstrumentViewController::sizeForItem(
    CollectionView* grid, CollectionViewFlowLayout*, const IndexPath&)
{
    const qreal width = grid ? grid->bounds().width() : 0;
    // Two columns fit in the bounds: the 10 px insets on each side and the 10 px gap take 30 px,
    // so a 330 px grid gives items 150 wide and 56 high.
    return QSizeF(std::floor((width - 30) / 2), itemHeight);
}

void OnboardingInstrumentViewController::didSelectItem(const IndexPath& indexPath)
{
    const auto preset = Instruments::fromPosition(indexPath.item);
    // A position with no preset stores nothing and does not navigate.
    if (!preset)
        return;
    Settings::shared().transposition.setValue(preset->instrument());
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Instrument"), onboardingInstrumentPage));
    navigator->navigate(OnboardingNavigator::Destination::experienceLevel, true);
}

void OnboardingInstrumentViewController::nextAction()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Skip"), onboardingInstrumentPage));
    // Skipping and choosing lead to the same page; only the logged button name differs.
    navigator->navigate(OnboardingNavigator::Destination::experienceLevel, true);
}
