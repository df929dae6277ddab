// "Nicklist Settings": WHO on join, nick colours in messages, and the
// ordered nick-list colour rules ([NLFilters]).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/FramOptGeneralSource.h"

class QLabel;
class TFrmNicklistFilter;
class TMarkupListBox;

// One rule of the page's list.
struct TNLFilter {
    std::string Rule;
};

class TOpNicklist : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpNicklist(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    const std::vector<TNLFilter>& Rules() const { return rules_; }

    QCheckBox* CheckBox1 = nullptr; // colour nicknames in messages
    QCheckBox* CheckBox2 = nullptr; // /who on join
    QCheckBox* CheckBox3 = nullptr; // only for small channels
    TBoundedSpinEdit* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;       // "users or less"
    QLabel* Label2 = nullptr;       // the note
    TMarkupListBox* ListBox1 = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QPushButton* ClearButton = nullptr;

    // Runs the rule dialog modally (tests put their own in place).
    std::function<int(TFrmNicklistFilter&)> RunDialog;

    void AddClick();
    void EditClick();
    void DeleteClick();
    void MoveClick(int Step);
    void ClearClick();

private:
    void EnablingRule();
    void SelectionRule();
    void Refill(int Select);

    std::vector<TNLFilter> rules_;
};
