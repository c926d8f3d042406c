#pragma once

#include <QObject>
#include <QString>

// What the application asks of the status bar: shown or hidden, and its style
// ("UIStatusBarStyleDarkContent" or "UIStatusBarStyleLightContent"). A desktop window
// has no status bar of its own; the shell reads these when it draws one.
class StatusBarAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
public:
    static StatusBarAppearance& shared();

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    QString style() const { return style_; }
    void setStyle(const QString& style);

signals:
    void hiddenChanged(bool hidden);
    void styleChanged(const QString& style);

private:
    bool hidden_ = false;
    QString style_;
};
