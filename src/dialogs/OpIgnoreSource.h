// "Ignore List": switches the ignore list on or off and edits copies of its
// entries (a mask and the kinds of messages to ignore), handed to the
// profile's list when the options are saved.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/ignores.h"
#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/InputQuery.h"

class QListWidget;

class TOpIgnore : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpIgnore(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // One row's entry.
    struct TEntry {
        std::string Mask;
        TIgnoreKinds Kinds = 0;
    };
    const std::vector<TEntry>& Entries() const { return entries_; }

    QCheckBox* CheckBox21 = nullptr;   // enable the list
    QListWidget* ListBox2 = nullptr;   // the masks
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QGroupBox* KindsGroup = nullptr;   // "Ignore These Messages"
    std::array<QCheckBox*, IgnoreKindCount> KindBoxes{}; // by kind

    TInputQuery InputQuery;

    void AddClick();
    void EditClick();
    void DeleteClick();

private:
    void EnablingRule();
    void SelectionChanged();
    void KindClicked(int Kind, bool Checked);

    std::vector<TEntry> entries_;
    bool filling_ = false;
};
