#pragma once

#include "platform/gui/ViewController.h"

#include <QString>
#include <QStringList>

// A screen that writes each lifecycle call, as "name:call", into a log shared by the
// screens of a test, so the order across screens can be checked. Its answer to a click
// on the backdrop is settable, and it keeps what it was asked.
class RecordingViewController : public ViewController {
public:
    RecordingViewController(QString name, QStringList& log, QWidget* parent = nullptr)
        : ViewController(parent)
        , name_(std::move(name))
        , log_(log)
    {
    }
    ~RecordingViewController() override { log_ << name_ + ":deleted"; }

    bool shouldDismissModalCard(bool keyboardShowing) override
    {
        askedWithKeyboard << keyboardShowing;
        return dismissAnswer;
    }

    bool dismissAnswer = true;
    QList<bool> askedWithKeyboard;

protected:
    void viewDidLoad() override { log_ << name_ + ":viewDidLoad"; }
    void viewWillAppear(bool animated) override { log_ << name_ + ":viewWillAppear" + suffix(animated); }
    void viewDidAppear(bool animated) override { log_ << name_ + ":viewDidAppear" + suffix(animated); }
    void viewWillDisappear(bool animated) override { log_ << name_ + ":viewWillDisappear" + suffix(animated); }
    void viewDidDisappear(bool animated) override { log_ << name_ + ":viewDidDisappear" + suffix(animated); }

private:
    static QString suffix(bool animated) { return animated ? QStringLiteral(" animated") : QString(); }

    QString name_;
    QStringList& log_;
};
