/*
 * Builds alert cards and shows them one at a time. AlertController lays out the title, message and
 * fields over a row or column of buttons, which it orders so that cancel sits first side by side
 * and last when stacked. A click, Return or Escape goes through choose, which dismisses once and
 * runs the handler afterwards. AlertControllerPresenter keeps a queue of alerts and shows the
 * front one over the top-most screen of the root. When that card is destroyed, it posts showNext,
 * guarded by a weak pointer in case the presenter has gone.
 */
#include "platform/gui/AlertController.h"

#include "platform/Log.h"
#include "platform/gui/BreakableText.h"
#include "platform/gui/ThemeBinding.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

const QColor destructiveRed(255, 59, 48);

// A one-pixel line, thin only across its orientation, coloured from the theme's text colour.
QFrame* separator(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    ThemeBinding::backgroundColor(line, QStringLiteral("Global.textColor"), 0.15);
    return line;
}

} // namespace

QPushButton* AlertController::makeActionButton(
    const Alert::Action& action, QWidget* parent, qreal fontScale, const std::optional<QColor>& tint)
{
    auto* button = new QPushButton(action.title, parent);
    button->setFlat(true);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * fontScale);
    font.setBold(action.style == Alert::ActionStyle::Cancel);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                         "QPushButton:pressed { background: rgba(128, 128, 128, 60); }"));
    // Destructive wins over tint, so a destructive action stays red even in a tinted alert; only
    // untinted buttons that are not destructive follow the theme.
    if (action.style == Alert::ActionStyle::Destructive || tint) {
        QPalette palette = button->palette();
        palette.setColor(
            QPalette::ButtonText, action.style == Alert::ActionStyle::Destructive ? destructiveRed : *tint);
        button->setPalette(palette);
    } else {
        ThemeBinding::paletteRole(button, QPalette::ButtonText, QStringLiteral("Global.tintColor"));
    }
    return button;
}

AlertController::AlertController(Alert alert, QWidget* parent)
    : ViewController(parent)
    , alert_(std::move(alert))
    , titleLabel_(new QLabel(alert_.title, this))
    , messageLabel_(new QLabel(alert_.message, this))
{
    setObjectName(QStringLiteral("alertController"));
    setAutoFillBackground(true);
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 20, 16, 16);
    content->setSpacing(4);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    for (QLabel* label : { titleLabel_, messageLabel_ }) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
        content->addWidget(label);
    }
    QFont titleFont = titleLabel_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleLabel_->setFont(titleFont);
    // Texts are prepared for 270 - 16 - 16 = 238 points, the width they will have inside the card.
    const int textWidth = width - content->contentsMargins().left() - content->contentsMargins().right();
    for (QLabel* label : { titleLabel_, messageLabel_ })
        label->setText(withBreakableWords(label->text(), label->fontMetrics(), textWidth));
    // An empty title or message is hidden, so it leaves no gap.
    titleLabel_->setVisible(!alert_.title.isEmpty());
    messageLabel_->setVisible(!alert_.message.isEmpty());
    for (const Alert::TextField& field : alert_.textFields) {
        auto* edit = new QLineEdit(field.text, this);
        edit->setPlaceholderText(field.placeholder);
        // Fields are named from 0 in the order given.
        edit->setObjectName(QStringLiteral("alertTextField%1").arg(textFields_.size()));
        ThemeBinding::textColor(edit, QStringLiteral("Global.textColor"));
        // 12 above the first field sets the fields apart from the message; 4 between fields.
        content->addSpacing(textFields_.isEmpty() ? 12 : 4);
        content->addWidget(edit);
        textFields_ << edit;
    }
    layout->addLayout(content);

    // Which action goes where: cancel first side by side, last when stacked.
    const int count = int(alert_.actions.size());
    // Side by side only with exactly two actions; one, three or more stack.
    const bool sideBySide = count == 2;
    QList<int> order;
    for (int index = 0; index < count; ++index)
        order << index;
    // With [OK, Cancel] side by side, cancel goes first: order [1, 0]. With [Cancel, Delete, OK]
    // stacked, the non-cancel actions go first: order [1, 2, 0]. Being stable keeps the others in
    // their given order.
    std::stable_partition(order.begin(), order.end(), [this, sideBySide](int index) {
        const bool cancel = alert_.actions[size_t(index)].style == Alert::ActionStyle::Cancel;
        return sideBySide ? cancel : !cancel;
    });

    // The line above the buttons appears only when there are buttons.
    if (count > 0)
        layout->addWidget(separator(Qt::Horizontal, this));
    auto* buttons = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (int position = 0; position < order.size(); ++position) {
        const int index = order[position];
        if (position > 0)
            buttons->addWidget(separator(sideBySide ? Qt::Vertical : Qt::Horizontal, this));
        QPushButton* button = makeActionButton(alert_.actions[size_t(index)], this, 1.1, tintColor());
        // The name carries the action index, not the position, so it does not change when buttons
        // are reordered.
        button->setObjectName(QStringLiteral("alertAction%1").arg(index));
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        buttons->addWidget(button, 1);
        actionButtons_ << button;
        // Kept parallel to actionButtons_ so that buttonForAction can map an action index back to
        // its button.
        buttonActions_ << index;
    }
    layout->addLayout(buttons);
}

std::optional<QColor> AlertController::tintColor() const
{
    if (!alert_.tintRgba)
        return std::nullopt;
    const quint32 rgba = *alert_.tintRgba;
    // Packed as 0xRRGGBBAA, with red in the top byte and alpha in the lowest: 0xFF000080 gives red
    // 255 and alpha 128.
    return QColor(int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF), int(rgba & 0xFF));
}

QPushButton* AlertController::buttonForAction(int index) const
{
    const int position = buttonActions_.indexOf(index);
    return position < 0 ? nullptr : actionButtons_[position];
}

PresentationStyle AlertController::presentationStyle() const
{
    // The height for the fixed width when the layout wraps text, otherwise the size hint, and
    // never below the layout's minimum.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    return PresentationStyle::modalCard(QSize(width, std::max(height, layout()->totalMinimumSize().height())), 14);
}

bool AlertController::shouldDismissModalCard(bool keyboardShowing)
{
    Q_UNUSED(keyboardShowing);
    // The card stays until an action or Escape closes it, whether or not the keyboard shows.
    return false;
}

void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Focus moves to the first field once the card is visible, so typing starts there.
    if (!textFields_.isEmpty())
        textFields_.first()->setFocus(Qt::OtherFocusReason);
}

void AlertController::keyPressEvent(QKeyEvent* event)
{
    // The lowest index with that style, or -1 when none has it.
    const auto firstOf = [this](Alert::ActionStyle style) {
        for (size_t index = 0; index < alert_.actions.size(); ++index)
            if (alert_.actions[index].style == style)
                return int(index);
        return -1;
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return acts only in prompts with fields and a default action; otherwise the key goes on
        // to ViewController.
        if (!textFields_.isEmpty()) {
            if (const int index = firstOf(Alert::ActionStyle::Default); index >= 0) {
                choose(index);
                return;
            }
        }
        break;
    case Qt::Key_Escape:
        if (const int index = firstOf(Alert::ActionStyle::Cancel); index >= 0) {
            choose(index);
            return;
        }
        // A prompt with no cancel closes unanswered; chosen_ is set so that a later click cannot
        // answer it. An alert with neither fields nor cancel lets Escape pass on.
        if (!textFields_.isEmpty() && !chosen_) {
            chosen_ = true;
            dismiss(true);
            return;
        }
        break;
    default:
        break;
    }
    ViewController::keyPressEvent(event);
}

void AlertController::choose(int actionIndex)
{
    // One answer per alert, however fast the clicks come.
    if (chosen_)
        return;
    chosen_ = true;
    QStringList texts;
    for (const QLineEdit* field : textFields_)
        texts << field->text();
    // The action and the texts are captured by value so the completion reads none of this
    // controller's members after the dismissal.
    const Alert::Action action = alert_.actions[size_t(actionIndex)];
    dismiss(true, [action, texts] {
        // When both are set, handler runs before textsHandler.
        if (action.handler)
            action.handler();
        if (action.textsHandler)
            action.textsHandler(texts);
    });
}

AlertControllerPresenter::AlertControllerPresenter(std::function<ViewController*()> rootScreen)
    : rootScreen_(std::move(rootScreen))
{
}

void AlertControllerPresenter::present(const Alert& alert)
{
    // Queued even when nothing is shown; showNext then takes it straight off the front.
    waiting_.push_back(alert);
    if (!shown_)
        showNext();
    else
        qCInfo(lcApp).noquote() << "The alert" << alert.title << "waits for the one on screen";
}

int AlertControllerPresenter::withdraw(const std::function<bool(const Alert&)>& matches)
{
    const std::size_t waiting = waiting_.size();
    std::erase_if(waiting_, matches);
    // The number erased from the queue, before the one on screen is counted.
    int taken = static_cast<int>(waiting - waiting_.size());
    // A card already going away is neither dismissed again nor counted.
    if (shown_ && !shown_->isBeingDismissed() && matches(shown_->alert())) {
        qCInfo(lcApp).noquote() << "alert taken back:" << shown_->alert().title;
        // The next one shows once it has gone, as after an answer.
        shown_->dismiss(true);
        ++taken;
    }
    return taken;
}

bool AlertControllerPresenter::holds(const std::function<bool(const Alert&)>& matches) const
{
    if (shown_ && !shown_->isBeingDismissed() && matches(shown_->alert()))
        return true;
    return std::any_of(waiting_.begin(), waiting_.end(), matches);
}

void AlertControllerPresenter::showNext()
{
    // An alert with no root to show it on is logged and dropped, and the loop tries the next; it
    // stops once one is shown.
    while (!shown_ && !waiting_.empty()) {
        const Alert alert = waiting_.front();
        waiting_.pop_front();
        ViewController* root = rootScreen_ ? rootScreen_() : nullptr;
        if (!root) {
            qCWarning(lcApp).noquote() << "No screen to show the alert" << alert.title << "-" << alert.message;
            continue;
        }
        ViewController* top = root->topMostViewController();
        qCInfo(lcApp).noquote() << "alert:" << alert.title;
        auto* controller = new AlertController(alert);
        const PresentationStyle style = controller->presentationStyle();
        // A QPointer, so it reads null once the card is destroyed and the next alert can show.
        shown_ = controller;
        // Once it has gone (answered, or taken down with its screen), the next one shows.
        QObject::connect(
            controller, &QObject::destroyed, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(alive_)] {
                // Deferred to the event loop so the next alert is not presented from inside the
                // old card's destruction.
                QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
                    if (alive.lock())
                        showNext();
                });
            });
        top->present(controller, style, true);
    }
}
