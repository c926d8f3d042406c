#pragma once

#include "platform/gui/ViewController.h"

namespace Ui {
class SessionEmptyViewController;
}

// The recorder's detail column before a recording is chosen.
class SessionEmptyViewController : public ViewController {
    Q_OBJECT
public:
    explicit SessionEmptyViewController(QWidget* parent = nullptr);
    ~SessionEmptyViewController() override;

protected:
    void viewDidLoad() override;

private:
    Ui::SessionEmptyViewController* ui_;
};
