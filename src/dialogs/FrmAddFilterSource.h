// "Add New Filter": one text filter (what it looks for, where, what it does
// with a matching line, sound, status-bar flash).
#pragma once

#include <QDialog>

#include "dialogs/FramOptGeneralSource.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TColorComboBox;
class TFilter;
class TFilterList;

class TFrmAddFilter : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddFilter(QWidget* Parent = nullptr);

    // The filter to edit (none: OK appends a new one to List).
    TFilter* Filter = nullptr;
    TFilterList* List = nullptr;

    QLineEdit* NameEdit = nullptr;
    QLineEdit* WordsEdit = nullptr;
    QRadioButton* ScopeRadios[6] = {};  // all, query, channel, DCC chat, matching, excluding
    QLineEdit* MatchingEdit = nullptr;
    QLineEdit* ExcludingEdit = nullptr;
    QRadioButton* ActionRadios[6] = {}; // hide line, colour, hide text, highlight, echo, nothing
    TColorComboBox* ColorBox = nullptr;
    QLineEdit* PrefixEdit = nullptr;
    QLineEdit* SuffixEdit = nullptr;
    QCheckBox* StopCheck = nullptr;
    QCheckBox* SoundCheck = nullptr;
    QRadioButton* BeepRadio = nullptr;
    QRadioButton* PlayRadio = nullptr;
    QLineEdit* SoundEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QPushButton* PlayButton = nullptr;
    QCheckBox* FlashCheck = nullptr;
    QLineEdit* FlashEdit = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    TPageChoosers Choosers;

    // OK: the controls into Filter (a new one in List when none).
    void OKClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FillFromFilter();
    void EnablingRule();

    bool shown_ = false;
};
