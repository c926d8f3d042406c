#pragma once

#include "platform/gui/ActionSheet.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// One thing handed to the share sheet: a file (its path), a text or an address.
struct ShareItem {
    enum class Kind { File, Text, Url };
    Kind kind = Kind::File;
    // The file's path, the text or the address.
    QString value;

    static ShareItem file(const QString& path) { return ShareItem { Kind::File, path }; }
    static ShareItem text(const QString& text) { return ShareItem { Kind::Text, text }; }
    static ShareItem url(const QString& address) { return ShareItem { Kind::Url, address }; }
};

// The activity sheet: offers what can be done locally with the items, never anything that
// leaves the machine. For a file: "Save a Copy…" (a save dialog proposing the file's name,
// then a copy), "Copy" (the file onto the clipboard as a file address, with its path as
// text) and "Show in Folder" (the containing folder in the desktop's file manager). Texts
// and addresses are offered "Copy" alone: every text and address goes onto the clipboard
// as text, one a line, the addresses as addresses too.
//
// Each activity has a raw type text. The completion handler gets that text and whether the
// activity completed; cancelling gives an empty type, not completed. It shows as the
// action sheet does (a sheet, or a popover when tablet-wide), or embedded in another
// screen's view (setEmbedded), where it has no "Cancel" and stays after an activity.
class ShareSheet : public ActionSheet {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(const QString& activityType, bool completed)>;

    explicit ShareSheet(std::vector<ShareItem> items, QWidget* parent = nullptr);

    const std::vector<ShareItem>& items() const;
    void setCompletionHandler(CompletionHandler handler);
    // The raw types of the entries offered, in their order ("Cancel" not included).
    QStringList activityTypes() const;
    // As choosing the entry of that type; nothing for a type not offered.
    void performActivity(const QString& activityType);

    static const QString saveCopyActivityType;
    static const QString copyActivityType;
    static const QString showInFolderActivityType;

    // Asks where to save a copy (the proposed path holds the file's name); empty when the
    // user cancels. A file dialog by default; empty restores it.
    using SaveLocationChooser = std::function<QString(QWidget* parent, const QString& proposedPath)>;
    static void setSaveLocationChooserForTesting(SaveLocationChooser chooser);
    // Opens a folder in the file manager; true when handed on. The desktop's handler by
    // default; empty restores it.
    using FolderOpener = std::function<bool(const QString& folder)>;
    static void setFolderOpenerForTesting(FolderOpener opener);

    // What the sheet's handlers share; they outlive the sheet, which is gone when they run.
    struct State;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShareSheet(std::shared_ptr<State> state, QWidget* parent);

    std::shared_ptr<State> state_;
};
