/*
 * Fills the practice screen's first cell from two live sources: the practice service's duration
 * stream, which rewrites today's time, and a document-collection listener, which rewrites the
 * community line. Both start in awakeFromNib, called once from the constructor after the designer
 * form is set up and its widgets are copied into the public pointers. The subscription is held in
 * disposeBag_; the listener is parented to the cell.
 */
#include "practice/CurrentPracticeCell.h"

#include "model/DocumentCollectionListener.h"
#include "model/Formatting.h"
#include "model/JsonNumbers.h"
#include "platform/gui/ThemeBinding.h"
#include "practice/PracticeLog.h"
#include "practice/PracticeTrackerService.h"
#include "ui/LabelExtension.h"
#include "ui_CurrentPracticeCell.h"

#include <QLocale>

CurrentPracticeCell::CurrentPracticeCell(QWidget* parent)
    : CurrentPracticeCell(PracticeTrackerService::shared(), parent)
{
}

CurrentPracticeCell::CurrentPracticeCell(PracticeTrackerService& service, QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::CurrentPracticeCell)
    , service_(service)
{
    ui_->setupUi(this);
    currentPracticeHelpButton = ui_->currentPracticeHelpButton;
    goalButton = ui_->goalButton;
    currentPracticeLabel = ui_->currentPracticeLabel;
    totalPracticeLabel = ui_->totalPracticeLabel;
    connect(currentPracticeHelpButton, &QToolButton::clicked, this, &CurrentPracticeCell::helpAction);
    awakeFromNib();
}

CurrentPracticeCell::~CurrentPracticeCell()
{
    // The subscription goes before the labels it writes to.
    disposeBag_.disposeAll();
    delete ui_;
}

void CurrentPracticeCell::awakeFromNib()
{
    ThemeBinding::backgroundColor(this, QStringLiteral("TableView.cellBackgroundColor"));
    ThemeBinding::textColor(ui_->titleLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(currentPracticeLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(totalPracticeLabel, QStringLiteral("Global.secondaryTextColor"));
    ThemeBinding::textColor(goalButton, QStringLiteral("Global.tintColor"));
    ThemeBinding::textColor(currentPracticeHelpButton, QStringLiteral("Global.tintColor"));

    QPointer<CurrentPracticeCell> cell(this);
    // distinctUntilChanged drops repeated values, and the QPointer check skips the update if the
    // cell is deleted before a value arrives.
    service_.duration()
        .asObservable()
        .distinctUntilChanged()
        .subscribe([cell](const qint64& seconds) {
            if (cell)
                cell->showDuration(seconds);
        })
        .disposed(disposeBag_);

    // A child of the cell: the watch ends with it.
    communityListener_ = new DocumentCollectionListener(
        QString::fromLatin1(communityCollection), QStringLiteral("lastUpdated"),
        [this](const std::optional<DocumentQuerySnapshot>& snapshot, const QString& error) {
            showCommunityFigure(snapshot, error);
        },
        this);
}

void CurrentPracticeCell::showDuration(qint64 seconds)
{
    currentPracticeLabel->setText(formatAbbreviatedDuration(seconds));
    // The whole text keeps the label's font; then each of the unit letters h, m and s gets the
    // smaller unitPointSize font.
    QFont unitFont = currentPracticeLabel->font();
    unitFont.setPointSizeF(unitPointSize);
    for (const char* unit : { "h", "m", "s" })
        LabelExtension::setFont(currentPracticeLabel, unitFont,
            LabelExtension::rangeOfText(currentPracticeLabel, QString::fromLatin1(unit)));
}

void CurrentPracticeCell::updateGoalTitle()
{
    goalButton->setText(QStringLiteral("Goal: ") + formatAbbreviatedDuration(service_.goal(), false));
}

void CurrentPracticeCell::helpAction() { qCInfo(lcPractice) << "help action"; }

void CurrentPracticeCell::showCommunityFigure(
    const std::optional<DocumentQuerySnapshot>& snapshot, const QString& error)
{
    // A failed read is only logged, and the community line keeps what it showed.
    if (!snapshot) {
        qCInfo(lcPractice).noquote() << QStringLiteral("Error fetching document: ") + error;
        return;
    }
    if (snapshot->documents.empty()) {
        qCInfo(lcPractice).noquote() << "Document data was empty.";
        return;
    }
    // Only the first document is read; if duration or people is missing or not an integer, the
    // label is left unchanged.
    const QJsonObject& document = snapshot->documents.front();
    const std::optional<qint64> duration = jsonInteger64(document.value(QStringLiteral("duration")));
    if (!duration)
        return;
    const std::optional<qint64> people = jsonInteger64(document.value(QStringLiteral("people")));
    if (!people)
        return;
    const QLocale locale;
    // Duration is divided by 60 into whole minutes and both numbers are formatted in the current
    // locale: people 1200 and duration 90000 read "1,200 people practiced 1,500 minutes this week"
    // in English.
    totalPracticeLabel->setText(locale.toString(*people) + QStringLiteral(" people practiced ")
        + locale.toString(*duration / 60) + QStringLiteral(" minutes this week"));
}
