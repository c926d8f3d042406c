#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Lets local files be dropped on a window: installed as an event filter on it, it accepts a
// drag that carries local files and hands each dropped file, one by one, to the handler once the drop
// has ended.
// Anything else dragged over the window is left to it.
class FileDropFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& path)>;

    // Turns drops on for the window and filters its events; the filter is the window's child.
    static FileDropFilter* install(QWidget* window, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileDropFilter(QWidget* window, Handler handler);

    Handler handler_;
};
