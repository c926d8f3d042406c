/*
 * Runs the main window's life. On connect it builds the window, turns dropped files into open
 * requests, and shows either the main tabs or an onboarding root while the tabs wait hidden.
 * Requests that arrive before the tabs show are queued in waiting_ and delivered in order once
 * they do; quick actions are never queued. Empty handlers fall back to the lifecycle and shortcut
 * services, and showMainTabs acts at most once per delegate.
 */
#include "app/SceneDelegate.h"

#include "app/AppLifecycleService.h"
#include "app/FileDropFilter.h"
#include "app/MainTabBarController.h"
#include "app/MainWindow.h"
#include "app/ShortCutService.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/LinkClients.h"
#include "platform/Log.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <utility>

namespace {
SceneDelegate::OnboardingFactory& onboardingFactory()
{
    // A function-local static shared by every delegate, so the factory must be set before a scene
    // connects.
    static SceneDelegate::OnboardingFactory factory;
    return factory;
}

// Fades the new root in over the window; no animation for a zero duration.
void crossDissolve(QWidget* root, double seconds)
{
    // The connect path passes 0, so an onboarded start shows the tabs at once with no effect
    // installed.
    if (seconds <= 0 || !root)
        return;
    auto* effect = new QGraphicsOpacityEffect(root);
    effect->setOpacity(0);
    root->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", root);
    fade->setDuration(static_cast<int>(seconds * 1000));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Removing the effect at the end paints the tabs without an opacity layer again; the animation
    // deletes itself when it stops.
    QObject::connect(fade, &QPropertyAnimation::finished, root, [root] { root->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

void SceneDelegate::setOnboardingFactory(OnboardingFactory factory) { onboardingFactory() = std::move(factory); }

SceneDelegate::SceneDelegate(Settings& settings, Handlers handlers)
    : settings_(settings)
    , handlers_(std::move(handlers))
{
    if (!handlers_.microphoneStep)
        handlers_.microphoneStep = &AppLifecycleService::requestMicrophonePermission;
    if (!handlers_.resumeAudio)
        handlers_.resumeAudio = &AppLifecycleService::resumeAudio;
    if (!handlers_.handleShortcutItem) {
        // The lambda captures this; it lives in handlers_, which the delegate owns, so it never
        // outlives the delegate.
        handlers_.handleShortcutItem = [this](const ShortcutItem& item) {
            return ShortCutService::handleShortcutItem(item, mainTabBarViewController());
        };
    }
    if (!handlers_.handleUserActivity) {
        handlers_.handleUserActivity = [this](const UserActivity& activity) {
            ShortCutService::handleUserActivity(activity, mainTabBarViewController());
        };
    }
    if (!handlers_.importFile)
        handlers_.importFile = &ShortCutService::importFile;
}

SceneDelegate::~SceneDelegate()
{
    // The scene's delegate is cleared only while it still points here, so a delegate set later is
    // left in place.
    if (windowScene_ && windowScene_->delegate() == this)
        windowScene_->setDelegate(nullptr);
}

MainWindow* SceneDelegate::window() const { return window_.get(); }

MainTabBarController* SceneDelegate::mainTabBarViewController() const
{
    return window_ ? window_->tabBarController() : nullptr;
}

QWidget* SceneDelegate::onboardingRoot() const { return onboarding_; }

void SceneDelegate::sceneWillConnect(WindowScene& scene)
{
    windowScene_ = &scene;
    scene.setDelegate(this);
    window_ = std::make_unique<MainWindow>();
    // The central widget MainWindow created is kept as the tabs, held weakly so its deletion
    // leaves null.
    tabs_ = window_->centralWidget();
    // Each file dropped on the window is one request, as if it had been handed over.
    FileDropFilter::install(window_.get(), [this](const QString& path) {
        if (windowScene_)
            windowScene_->deliver(OpenURLContext { QUrl::fromLocalFile(path) });
    });
    emit windowCreated(window_.get());

    // Voice requests and files of the start's own command line wait for the main tabs.
    for (const SceneRequest& request : scene.connectionOptions()) {
        // Quick actions are left out: an onboarded start runs the scene's shortcut item directly
        // below, and during onboarding it is ignored.
        if (!std::holds_alternative<ShortcutItem>(request))
            waiting_.push_back(request);
    }

    if (settings_.bHasBeenOnboarded) {
        showMainTabs(connectTransitionDuration);
        window_->show();
        // An onboarded user gets the microphone step right after the window shows; a new user gets
        // it in onboardingDidComplete.
        handlers_.microphoneStep();
        if (const ShortcutItem* item = scene.shortcutItem())
            handlers_.handleShortcutItem(*item);
        deliverWaiting();
        return;
    }

    if (const ShortcutItem* item = scene.shortcutItem())
        qCInfo(lcApp).noquote() << "quick action" << item->type << "ignored while onboarding shows";
    if (OnboardingFactory& factory = onboardingFactory()) {
        // The main tabs are kept aside, unshown, until onboarding is done.
        window_->takeCentralWidget();
        // takeCentralWidget gives up the window's ownership, so the tabs are reparented to stay
        // alive and be deleted with the window.
        tabs_->setParent(window_.get());
        tabs_->hide();
        onboarding_ = factory(*this);
        window_->setCentralWidget(onboarding_);
        window_->show();
        return;
    }
    // No onboarding screens: the first start goes straight to the main tabs.
    window_->show();
    // With no factory this saves the onboarded flag at once and shows the tabs with the 0.3 second
    // fade.
    onboardingDidComplete();
}

void SceneDelegate::sceneDidBecomeActive()
{
    if (MainTabBarController* tabBar = mainTabBarViewController())
        tabBar->updateThemeForTraitCollection();
}

void SceneDelegate::onboardingDidComplete()
{
    handlers_.microphoneStep();
    // The flag is set in memory and persisted, so the next start takes the onboarded path.
    settings_.bHasBeenOnboarded = true;
    settings_.defaults.set(SettingsKey::bHasBeenOnboarded, true);
    // Before the scene connects there is no window: the flag is still saved, the tabs stay
    // unshown, and deliverWaiting's requests queue themselves again.
    if (window_)
        showMainTabs(onboardingTransitionDuration);
    deliverWaiting();
}

void SceneDelegate::showMainTabs(double duration)
{
    // One-shot, so later calls neither rebuild the root nor replay the fade.
    if (mainTabsShown_)
        return;
    mainTabsShown_ = true;
    lastTransitionDuration_ = duration;
    if (onboarding_) {
        QWidget* leaving = window_->takeCentralWidget();
        leaving->hide();
        // deleteLater, because this can run from within the onboarding widget's own completion
        // call.
        leaving->deleteLater();
    }
    // On an onboarded start the tabs are still the central widget, so they are not set again.
    if (window_->centralWidget() != tabs_) {
        window_->setCentralWidget(tabs_);
        tabs_->show();
    }
    crossDissolve(tabs_, duration);
}

void SceneDelegate::deliverWaiting()
{
    // The queue is emptied before delivery, so a request that queues itself again lands in a fresh
    // list and is not revisited in this loop.
    std::vector<SceneRequest> requests = std::exchange(waiting_, {});
    for (const SceneRequest& request : requests)
        deliverNow(request);
}

void SceneDelegate::deliverNow(const SceneRequest& request)
{
    if (const auto* activity = std::get_if<UserActivity>(&request)) {
        continueUserActivity(*activity);
    } else if (const auto* context = std::get_if<OpenURLContext>(&request)) {
        openURLContexts({ *context });
    } else {
        // The remaining alternative is a quick action; its completion result is discarded.
        performActionForShortcutItem(std::get<ShortcutItem>(request), [](bool) {});
    }
}

void SceneDelegate::performActionForShortcutItem(const ShortcutItem& item, const std::function<void(bool)>& completion)
{
    // Quick actions are dropped during onboarding, not queued, and the caller is told they failed.
    if (!mainTabsShown_) {
        qCInfo(lcApp).noquote() << "quick action" << item.type << "ignored while onboarding shows";
        completion(false);
        return;
    }
    completion(handlers_.handleShortcutItem(item));
}

void SceneDelegate::continueUserActivity(const UserActivity& activity)
{
    if (!mainTabsShown_) {
        waiting_.push_back(activity);
        return;
    }
    DeepLinkClient::current().continueUserActivity(activity);
    handlers_.handleUserActivity(activity);
}

void SceneDelegate::openURLContexts(const std::vector<OpenURLContext>& contexts)
{
    if (contexts.empty()) {
        // Requests are checked before they get here; an empty set is a fault of ours.
        qCWarning(lcApp) << "Open url called without a context. This should never happen.";
        return;
    }
    if (!mainTabsShown_) {
        waiting_.insert(waiting_.end(), contexts.begin(), contexts.end());
        return;
    }
    DeepLinkClient::current().openURLContexts(contexts);
    // Every context goes to the deep-link client, but only the first URL is logged and imported.
    const QUrl url = contexts.front().url;
    AppEventsClient::current().openURL(url);
    handlers_.importFile(url);
}

void SceneDelegate::bringWindowForward()
{
    // The token is taken even when there is no window, so it is never reused by a later call.
    const QString token = std::exchange(activationToken_, QString());
    if (!window_)
        return;
    // Qt's Wayland activation reads the token from here when the window asks to be
    // activated; elsewhere the window system's own activation request is used.
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    // Maximised or full-screen stays so; only the minimised state goes.
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
    handlers_.resumeAudio();
}

// This only flips the flag; nothing else in this class reads it.
void SceneDelegate::settingsActionWithSender(QObject*) { splitPrimaryHidden_ = !splitPrimaryHidden_; }
