// "Join Channel": a channel name and an optional key; OK only while the
// name is not empty.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class TFrmJoin : public QDialog {
    Q_OBJECT
public:
    explicit TFrmJoin(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // channel name
    QLineEdit* Edit2 = nullptr; // key
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    std::string ChannelName() const;
    std::string Key() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// The JOIN line for a name and key typed in the dialog: "#" put before a
// name that starts with neither "#" nor "&"; the key after a blank when
// given. Blanks and commas end the name and the key (one channel, one
// key); empty when there is no name.
std::string JoinLineOf(const std::string& Name, const std::string& Key);
