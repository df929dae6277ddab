// "Text Settings": the templates of the join, part, quit and action lines,
// and which kinds of message show in the active window.
#pragma once

#include <array>
#include <string>

#include "core/EventTexts.h"
#include "dialogs/FramOptGeneralSource.h"

class QListWidget;
class QPlainTextEdit;

class TOpStrings : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpStrings(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The texts being edited (Speech has no list item and is carried along).
    const TKelvarnText& Texts() const { return texts_; }

    QListWidget* ListBox1 = nullptr;    // Join, Part, Quit, Action
    QLineEdit* Edit1 = nullptr;         // the selected one's text
    QPushButton* Button1 = nullptr;     // Use Default
    QPushButton* Button2 = nullptr;     // Factory Settings
    QPlainTextEdit* Memo1 = nullptr;    // the legend
    QCheckBox* CheckBox1 = nullptr;     // invites
    QCheckBox* CheckBox2 = nullptr;     // queries
    QCheckBox* CheckBox3 = nullptr;     // notices
    QCheckBox* CheckBox4 = nullptr;     // whois
    QCheckBox* CheckBox5 = nullptr;     // CTCPs
    QCheckBox* CheckBox6 = nullptr;     // DCCs
    QCheckBox* CheckBox7 = nullptr;     // wallops
    QCheckBox* CheckBox8 = nullptr;     // server notices

private:
    // The copy's text of list row Row; null for none.
    std::string* TextOf(TKelvarnText& Texts, int Row) const;
    void ShowSelected();
    // The eight active-window switches in the page's order.
    std::array<QCheckBox*, 8> Switches() const;

    TKelvarnText texts_;
    bool showing_ = false;
};
