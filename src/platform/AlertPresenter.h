#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// An alert with a title, a message, optional text fields and buttons, as the audio service
// raises it.
struct Alert {
    enum class ActionStyle { Default, Cancel, Destructive };
    struct Action {
        QString title;
        ActionStyle style = ActionStyle::Default;
        std::function<void()> handler; // may be empty: the button only dismisses
        // For alerts with text fields: gets the fields' texts, in field order, after handler.
        std::function<void(const QStringList& texts)> textsHandler = {};
    };
    struct TextField {
        QString placeholder;
        QString text; // initial text
    };
    QString title;
    QString message;
    std::vector<Action> actions;
    std::vector<TextField> textFields = {};
    // The colour of the action buttons as 0xRRGGBBAA (a destructive one stays red); none:
    // the theme's tint.
    std::optional<quint32> tintRgba = {};

    // A notice with one "Ok" button, which Escape also chooses.
    static Alert notice(const QString& title, const QString& message)
    {
        Alert alert;
        alert.title = title;
        alert.message = message;
        alert.actions.push_back({ QStringLiteral("Ok"), ActionStyle::Cancel, {} });
        return alert;
    }
};

// Shows alerts to the user. Services that need to ask something hold one; the
// interface installs a presenter that shows a dialog over the main window. Until
// then alerts are written to the log.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Main thread.
    virtual void present(const Alert& alert) = 0;
    // Takes back the alerts that match, once what they say is no longer true: those waiting
    // never show, and one on screen goes away unanswered. How many (none where the presenter
    // cannot take alerts back).
    virtual int withdraw(const std::function<bool(const Alert&)>& matches)
    {
        Q_UNUSED(matches);
        return 0;
    }

    // The presenter currently installed (never null: a logging one by default). On any other
    // thread than the main one, a presenter that hands the alert to the main thread, where
    // the presenter installed by then shows it.
    static AlertPresenter& current();
    // nullptr restores the logging presenter. Main thread.
    static void setCurrent(AlertPresenter* presenter);
};
