#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class SettingsSupporterCollectionViewCell;
}

// A supporter's logo tile in the settings form's strip.
class SettingsSupporterCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSupporterCollectionViewCell(QWidget* parent = nullptr);
    ~SettingsSupporterCollectionViewCell() override;

    QPointer<QLabel> imageView;

    // The logo, fitted inside the image view; a null image empties it.
    void setImage(const QImage& image);
    // The logo file being shown or loaded, for tests; empty for none.
    QString logoPath() const { return logoPath_; }
    void setLogoPath(const QString& path) { logoPath_ = path; }

private:
    std::unique_ptr<Ui::SettingsSupporterCollectionViewCell> ui_;
    QString logoPath_;
};
