#pragma once

#include "platform/gui/DecimalRow.h"
#include "ui/SettingsBaseViewController.h"
#include "ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <optional>

class QPushButton;
class QToolButton;
class TextRow;

// Told after each save in the temperament editor (the temperament list rebuilds itself).
class SettingsTunerAddTemperamentDelegate {
public:
    virtual ~SettingsTunerAddTemperamentDelegate() = default;
    virtual void reloadTemperaments() = 0;
};

// The form in which the musician writes a custom temperament: a required name and twelve
// cent offsets from equal temperament, C to B. It opens empty for a new temperament, or on
// an existing file when fileName is set before it loads. Saving writes the file (the same
// file name once it has one), closes the editor and tells the delegate; a failed write
// keeps the editor open with what was typed and says why in a banner.
class SettingsTunerAddTemperament : public SettingsBaseViewController {
    Q_OBJECT
public:
    static inline const QString nameTag = QStringLiteral("Temperament Name");
    static inline const QString offsetsSectionTag = QStringLiteral("temperamentKeys");
    static constexpr int accessoryBarHeight = 44;

    SettingsTunerAddTemperament();

    // The offset cell being edited, the target of "+/-".
    QPointer<DecimalCell> currentTextField;
    // The file being edited: its path in the custom temperaments folder (set on load).
    std::optional<QString> temperamentFile;
    std::optional<QString> fileName;
    WeakDelegate<SettingsTunerAddTemperamentDelegate> delegate;

    void saveAction();
    void toggleMinus(QPushButton* sender = nullptr);

    TextRow* nameRow() const;
    QList<DecimalRow*> offsetRows() const;
    // The bar below the form while an offset field has focus, and its "+/-" button.
    QWidget* accessoryBar() const { return accessoryBar_; }
    QPushButton* minusButton() const { return minusButton_; }
    QToolButton* saveButton() const { return saveButton_; }

    // An offset row's title for pitch class i in the current notation: "2 (m2 - C♯/D♭)".
    static QString offsetTitle(int pitchClass);
    // The offsets as the save event writes them: each the shortest text that reads back as
    // the same number, always with a fraction ("0.0", "-5.5", "1e-05"), joined by ", ".
    static QString offsetsText(const QList<double>& offsets);

    void textInputDidBeginEditing(FormRow* row, QLineEdit* field) override;
    void textInputDidEndEditing(FormRow* row, QLineEdit* field) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void buildForm();
    DecimalRow* makeOffsetRow(int pitchClass);
    // Empties the field of an offset row that holds exactly 0, so typing starts afresh.
    static void emptyZeroField(DecimalRow* row);

    QWidget* accessoryBar_ = nullptr;
    QPushButton* minusButton_ = nullptr;
    QToolButton* saveButton_ = nullptr;
};
