// The notify-user dialog: a notify entry's nick or mask, note, sounds and
// whois flag, for adding an entry or editing one. The caller sets the
// caption and stores the fields on OK.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFrmNotifyAdd : public QDialog {
    Q_OBJECT
public:
    enum class TMode { Add, Edit };
    explicit TFrmNotifyAdd(TMode Mode, QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;  // heading
    QLabel* Label6 = nullptr;  // explanation
    QLineEdit* Edit1 = nullptr; // nick or nick!user@host
    QLineEdit* Edit3 = nullptr; // description
    QLineEdit* RzButtonEdit1 = nullptr; // online sound
    QLineEdit* RzButtonEdit2 = nullptr; // offline sound
    QToolButton* PlayOnline = nullptr;
    QToolButton* PlayOffline = nullptr;
    QPushButton* BrowseOnline = nullptr;
    QPushButton* BrowseOffline = nullptr;
    QCheckBox* Edit2 = nullptr; // whois on notify
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

    static constexpr const char* SoundFilter = "Music Files (*.wav, *.mid) (*.wav *.mid);;All Files (*)";

    // Picks a file for a sound field (tests replace it); empty: none chosen.
    std::function<std::string(const std::string& Current)> ChooseSoundFile;

    // Refuses a sound path the stored entry cannot hold.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateOK();
    TMode mode_;
};
