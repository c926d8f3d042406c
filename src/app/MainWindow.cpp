#include "app/MainWindow.h"

#include "tuner/TunerToneGeneratorViewController.h"

#include <QTabWidget>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , tabs_(new QTabWidget(this))
{
    setWindowTitle(tr("Veltoro"));
    tabs_->setTabPosition(QTabWidget::South);
    // The bar spans the window, so the black tab bar has no uncoloured stub beside the tabs.
    tabs_->setDocumentMode(true);
    tabs_->addTab(new TunerToneGeneratorViewController, tr("Tuner"));
    tabs_->addTab(new QWidget, tr("Metronome"));
    tabs_->addTab(new QWidget, tr("Recorder"));
    tabs_->addTab(new QWidget, tr("Settings"));
    setCentralWidget(tabs_);
    // Opens at a phone's size; the window can be resized.
    resize(390, 844);
}
