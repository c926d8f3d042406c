#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QTabWidget;
class ViewController;

// The main window: the four tabs of the main screen. It drives the screens' lifecycle:
// the selected tab's screen appears when the window is first shown and whenever its tab
// is selected, and disappears when another tab is. A tab's screen is made the first time
// the tab is selected and then kept.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;

    explicit MainWindow(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    // The screen of a tab, made now if it was not yet.
    QWidget* screen(int index);
    // Replaces how a tab's screen is made, for a tab whose screen does not exist yet (the
    // first tab's is made with the window). Tests put their own screens in this way.
    void setScreenFactory(int index, ScreenFactory factory);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Tab {
        QWidget* page = nullptr;
        ScreenFactory factory;
        QPointer<QWidget> screen;
    };
    void addScreenTab(const QString& title, ScreenFactory factory);
    void selectionChanged(int index);
    static ViewController* controller(QWidget* screen);

    QTabWidget* tabs_;
    QList<Tab> tabList_;
    int appeared_ = -1;
    bool shown_ = false;
};
