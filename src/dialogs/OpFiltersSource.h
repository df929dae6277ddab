// "Highlight Settings": the profile's text filters, edited on a copy that
// replaces the profile's list when the options are saved, and the
// bad-language switches.
#pragma once

#include <functional>
#include <memory>

#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/InputQuery.h"

class QListWidget;
class TFilterList;
class TFrmAddFilter;
class TMarkupListBox;

class TOpFilters : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpFilters(QWidget* Owner);
    ~TOpFilters() override;
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The page's copy of the filters.
    TFilterList& Filters() const { return *filters_; }

    QListWidget* CheckListBox1 = nullptr; // the filters, ticked when enabled
    TMarkupListBox* ListBox1 = nullptr;   // the description
    QPushButton* NewButton = nullptr;
    QPushButton* ModifyButton = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QCheckBox* CheckBox1 = nullptr;       // "Strip Bad &Language"
    QRadioButton* RadioButton1 = nullptr; // levels 1 to 3
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;

    TInputQuery InputQuery;
    // Runs the filter dialog modally (tests put their own in place).
    std::function<int(TFrmAddFilter&)> RunDialog;

    void NewClick();
    void ModifyClick();
    void RenameClick();
    void DeleteClick();

private:
    void FillFilterList();
    void SelectionStep();
    void LevelRule();
    int Selected() const;

    TUserProfile* profile_ = nullptr;
    std::unique_ptr<TFilterList> filters_;
};
