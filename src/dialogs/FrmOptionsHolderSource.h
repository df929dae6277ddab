// TFrmOptionsHolder: the Options dialog. It edits one profile (the active
// session's, else the default profile) through the pages of OptionPages,
// each made when its category is first selected and loaded once; OK saves
// the pages opened in one write of the file and makes the profile current.
// Only one is open at a time.
#pragma once

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <string>

#include "core/IRCCommands.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class TOptGeneral;
class TUserProfile;

class TFrmOptionsHolder : public QDialog {
    Q_OBJECT
public:
    explicit TFrmOptionsHolder(QWidget* parent = nullptr);
    ~TFrmOptionsHolder() override;

    // The row shown first (0 before the opener sets it); above the last
    // row it is the first, below 0 nothing is selected.
    void SetStartPage(int Page) { startPage_ = Page; }
    int StartPage() const { return startPage_; }
    // The edited profile; chosen when the dialog is first shown.
    TUserProfile* Profile() const { return profile_.get(); }
    // The page of Row; null until its category was selected.
    TOptGeneral* Frame(int Row) const;
    int FramesMade() const;

    QWidget* LeftPanel = nullptr;
    QLabel* CategoryCaption = nullptr;
    QListWidget* ListBox1 = nullptr;
    QWidget* HeaderStrip = nullptr;
    QWidget* HeaderInner = nullptr;
    QLabel* Label23 = nullptr; // page title
    QLabel* Label24 = nullptr; // page description
    QWidget* FrameHolder = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

    // OK: saves every page made, in table order, all in one replace of the
    // profile's file; a page that fails is selected, its message shown, and
    // the dialog stays open. Then the profile becomes current.
    void OkClick();
    void reject() override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChooseProfile();
    // One size for every page: the largest page's and the longest header's.
    void FitLargestPage();
    void ApplyLook(bool Flat);
    void SelectCategory();
    bool SavePage(int Row);

    std::shared_ptr<TUserProfile> profile_;
    // The file a profile without one is saved to at OK.
    std::string fileForSave_;
    int startPage_ = 0;
    bool shown_ = false;
    std::array<QPointer<TOptGeneral>, OptionPageCount> frames_{};
    QStackedLayout* stack_ = nullptr;
};

// The open Options dialog; null when none is open.
TFrmOptionsHolder* OpenOptionsDialog();
