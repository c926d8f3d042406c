#include "platform/MainScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

// The guards of one scheduler's actions that have neither run nor been deleted, by
// number. A disposal (from any thread, at any time) reaches its guard only through
// here, so it never touches one already deleted; whatever is left when the
// application or the scheduler ends is deleted then, with what the actions captured.
class ScheduledActions {
public:
    std::uint64_t add(QObject* guard)
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++lastId_;
        guards_.emplace(id, guard);
        return id;
    }

    void remove(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        guards_.erase(id);
    }

    // Deletes the guard on its own thread's next turn; nothing when it is already gone.
    void deleteLater(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        if (const auto found = guards_.find(id); found != guards_.end())
            found->second->deleteLater();
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return guards_.size();
    }

    // Deletes at once every guard of the calling thread (the main thread's, when the
    // application ends), and the others on their own thread. A deleted action's
    // captures may schedule again as they go, hence the rounds.
    void deleteAll()
    {
        for (;;) {
            std::vector<QObject*> here;
            {
                std::lock_guard lock(mutex_);
                for (auto it = guards_.begin(); it != guards_.end();) {
                    if (it->second->thread() == QThread::currentThread()) {
                        here.push_back(it->second);
                        it = guards_.erase(it);
                    } else {
                        it->second->deleteLater();
                        ++it;
                    }
                }
            }
            if (here.empty())
                return;
            for (QObject* guard : here)
                delete guard;
        }
    }

private:
    mutable std::mutex mutex_;
    std::uint64_t lastId_ = 0;
    std::unordered_map<std::uint64_t, QObject*> guards_;
};

namespace {

// Ties one action to the main thread: its timer fires on this object's thread and only
// while it lives, and the action (with its captures) goes with it.
class ScheduledAction : public QObject {
public:
    ScheduledAction(std::shared_ptr<ScheduledActions> actions, std::function<void()> action,
        std::shared_ptr<std::atomic<bool>> cancelled)
        : actions_(std::move(actions))
        , action_(std::move(action))
        , cancelled_(std::move(cancelled))
        , id_(actions_->add(this))
    {
    }
    ~ScheduledAction() override { actions_->remove(id_); }

    std::uint64_t id() const { return id_; }

    // On this object's own thread.
    void start(std::chrono::milliseconds delay)
    {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { fire(); });
    }

    void fire()
    {
        deleteLater();
        if (cancelled_->exchange(true))
            return;
        // Moved out: the action may dispose itself, or end its owner, as it runs.
        std::function<void()> action = std::move(action_);
        action_ = nullptr;
        action();
    }

private:
    std::shared_ptr<ScheduledActions> actions_;
    std::function<void()> action_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // Last: the guard is listed only once it is whole.
    std::uint64_t id_;
};

// Every main scheduler's actions, so that the application's end can drop them all.
struct AllScheduledActions {
    std::mutex mutex;
    std::vector<std::weak_ptr<ScheduledActions>> lists;
    // Whether the running (or next) application will drop them as it ends.
    bool droppedWithTheApplication = false;
};

AllScheduledActions& allScheduledActions()
{
    static AllScheduledActions all;
    return all;
}

// Runs on the main thread as the application object is destroyed: no loop will run a
// timer or a deferred delete after this, so a pending action would stay for good.
void dropPendingActions()
{
    std::vector<std::shared_ptr<ScheduledActions>> lists;
    {
        AllScheduledActions& all = allScheduledActions();
        std::lock_guard lock(all.mutex);
        all.droppedWithTheApplication = false;
        for (const std::weak_ptr<ScheduledActions>& list : all.lists)
            if (std::shared_ptr<ScheduledActions> alive = list.lock())
                lists.push_back(std::move(alive));
    }
    for (const std::shared_ptr<ScheduledActions>& list : lists)
        list->deleteAll();
}

void dropPendingActionsWithTheApplication()
{
    AllScheduledActions& all = allScheduledActions();
    std::lock_guard lock(all.mutex);
    if (all.droppedWithTheApplication)
        return;
    all.droppedWithTheApplication = true;
    // Called by the destructor of the running application, or of the next one made.
    qAddPostRoutine(dropPendingActions);
}

} // namespace

Scheduler& Scheduler::main()
{
    static MainScheduler instance;
    return instance;
}

MainScheduler::MainScheduler()
    : pending_(std::make_shared<ScheduledActions>())
{
    clock_.start();
    AllScheduledActions& all = allScheduledActions();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.lists, [](const std::weak_ptr<ScheduledActions>& list) { return list.expired(); });
    all.lists.push_back(pending_);
}

MainScheduler::~MainScheduler() { pending_->deleteAll(); }

Scheduler::Duration MainScheduler::now() const { return Duration(clock_.nsecsElapsed()); }

Disposable MainScheduler::schedule(Duration delay, std::function<void()> action)
{
    // Deleting the guard cancels the timer, but only later when disposal comes from
    // elsewhere than its thread or from inside a queued call whose timer is already due:
    // the shared flag cancels at once, so an owner that disposes in its destructor is
    // never called back.
    dropPendingActionsWithTheApplication();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* guard = new ScheduledAction(pending_, std::move(action), cancelled);
    const std::uint64_t id = guard->id();
    if (QCoreApplication::instance())
        guard->moveToThread(QCoreApplication::instance()->thread());
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    if (guard->thread() == QThread::currentThread()) {
        guard->start(milliseconds);
    } else {
        // Started on the guard's own thread: a timer started from another thread for it
        // is Qt's own object, which the application's end never deletes.
        const QDeadlineTimer due(milliseconds, Qt::PreciseTimer);
        QMetaObject::invokeMethod(
            guard,
            [guard, due] {
                guard->start(std::chrono::ceil<std::chrono::milliseconds>(
                    std::max(due.remainingTimeAsDuration(), std::chrono::nanoseconds::zero())));
            },
            Qt::QueuedConnection);
    }
    return Disposable([cancelled, actions = std::weak_ptr<ScheduledActions>(pending_), id] {
        cancelled->store(true);
        if (std::shared_ptr<ScheduledActions> alive = actions.lock())
            alive->deleteLater(id);
    });
}

std::size_t MainScheduler::pendingCount() const { return pending_->size(); }

bool MainScheduler::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void MainScheduler::runOnMainThread(std::function<void()> action)
{
    if (isMainThread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}
