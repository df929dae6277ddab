// TOptGeneral: the base frame of the option pages, and the helpers the
// pages share (the enabling rule and its colours, radio groups as
// integers, bounded spin edits, checked numbers of edits, folders, the
// file, folder and colour choosers, the layout).
#pragma once

#include <QFrame>
#include <QSpinBox>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "rtl/System.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TUserProfile;

// A page's control that does not hold what it must (a port that is not a
// number, say): the message names the field.
class EOptionPageError : public rtl::Exception {
    RTL_CLASS(EOptionPageError, rtl::Exception)
public:
    using rtl::Exception::Exception;
    RTL_RAISE_COPY
};

class TOptGeneral : public QFrame {
    Q_OBJECT
public:
    // Design size 357 x 321; a later row's page is this frame, empty.
    explicit TOptGeneral(QWidget* Owner);

    // Fills every control once, right after the page is made.
    virtual void LoadFromProfile(TUserProfile& Profile) {}
    // Writes every control once, in the page's order; raises on a control
    // that holds no valid value (what was written before stays written).
    virtual void SaveToProfile(TUserProfile& Profile) {}

    // At least the design size; more when the font needs it.
    QSize minimumSizeHint() const override;

protected:
    // Controls named as the pages name them, with their parent.
    QCheckBox* Check(QWidget* Parent, const char* Name, const char* Caption);
    QRadioButton* Radio(QWidget* Parent, const char* Name, const char* Caption);
    QLineEdit* Edit(QWidget* Parent, const char* Name);
    QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption);
    // A label; with Buddy its mnemonic focuses Buddy.
    QLabel* Label(QWidget* Parent, const char* Caption, QWidget* Buddy = nullptr);
    // A group box with a grid inside; Grid receives the grid.
    QGroupBox* Group(const char* Caption, QGridLayout*& Grid);
    // Buttons that exclude each other, whatever their parents.
    void OneOf(std::initializer_list<QRadioButton*> Buttons);
    // The page's layout: its groups one under the other.
    QVBoxLayout* Column();
    // A group of an offer's three answers (ask, ignore, accept, named
    // RadioButton1, RadioButton3 and RadioButton2) with "&Minimize"
    // (CheckBox1) beside the last.
    QGroupBox* OfferGroup(const char* Caption, const char* Ask, const char* Ignore, const char* Accept,
                          QRadioButton*& AskButton, QRadioButton*& IgnoreButton, QRadioButton*& AcceptButton,
                          QCheckBox*& Minimize);
    // Rows of a caption and its edit in Grid, from row 0.
    void EditRows(QGridLayout* Grid, std::initializer_list<std::pair<const char*, QLineEdit*>> Rows);
};

// The enabling rule: Control is enabled or not; an edit, spin, memo or
// combo box is painted clWindow when enabled and clBtnFace when not.
void SetControlEnabled(QWidget* Control, bool Enabled);
void SetControlsEnabled(std::initializer_list<QWidget*> Controls, bool Enabled);
// The background colour a control was painted (for tests and the look).
QColor ControlColour(const QWidget* Control);

// A radio group as an integer: the position of the checked button in
// Buttons, -1 when none is checked.
int CheckedRadio(std::initializer_list<const QRadioButton*> Buttons);
// Checks the button at Index; an Index outside the group changes nothing.
void CheckRadio(std::initializer_list<QRadioButton*> Buttons, int Index);

// The integer of Edit's text, which must lie in Min..Max; raises
// EOptionPageError naming Field otherwise.
int32_t FieldInteger(const QLineEdit* Edit, const std::string& Field, int32_t Min, int32_t Max);

// A stored folder as a page shows it: one trailing "/" or "\\" removed.
std::string ShownFolder(const std::string& Stored);
// The folder of Edit as it is stored: trimmed, without trailing separators.
// A folder that does not exist is made; one that cannot be made raises
// EOptionPageError naming Field. An empty text stays empty.
std::string CheckedFolder(const QLineEdit* Edit, const std::string& Field);

// The modal choosers a page opens; tests put their own in place.
struct TPageChoosers {
    // A file to open: Title, a filter "Text|*.a|Text|*.b", the file or
    // folder to start at; empty when cancelled.
    std::function<std::string(const std::string& Title, const std::string& Filter, const std::string& Start)> File;
    // A folder picker titled Title starting at Start; empty when cancelled.
    std::function<std::string(const std::string& Title, const std::string& Start)> Folder;
    // A program file (only executables listed) titled Title starting at
    // Start; empty when cancelled.
    std::function<std::string(const std::string& Title, const std::string& Start)> Program;
    // A colour dialog (full open) starting at Start; false when cancelled.
    std::function<bool(int32_t Start, int32_t& Chosen)> Colour; // colour values
};
// The desktop's dialogs, with Parent as their owner.
TPageChoosers DesktopChoosers(QWidget* Parent);

// A spin edit that holds its range for what the user types or steps; a
// value stored outside the range is shown as stored until the user changes
// it (then it comes into the range).
class TBoundedSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TBoundedSpinEdit(QWidget* Parent, const char* Name, int Min, int Max);
    // Shows Value as it is, inside the range or not.
    void SetStoredValue(int Value);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void stepBy(int Steps) override;

private:
    // Back to Min..Max (the value clamped into it).
    void Narrow();

    int min_;
    int max_;
    bool edited_ = false;
};
