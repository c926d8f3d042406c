#include "platform/AlertPresenter.h"

#include "platform/Log.h"

namespace {

class LoggingAlertPresenter : public AlertPresenter {
public:
    void present(const Alert& alert) override { qCWarning(lcApp).noquote() << alert.title << "-" << alert.message; }
};

LoggingAlertPresenter loggingPresenter;
AlertPresenter* installedPresenter = nullptr;

} // namespace

AlertPresenter& AlertPresenter::current() { return installedPresenter ? *installedPresenter : loggingPresenter; }

void AlertPresenter::setCurrent(AlertPresenter* presenter) { installedPresenter = presenter; }
