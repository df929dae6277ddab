// The "Add URL" dialog ("Edit URL" when editing) for one caught address.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class TFrmAddURL : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddURL(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // description
    QLineEdit* Edit2 = nullptr; // address
    QLineEdit* Edit3 = nullptr; // nickname
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    std::string Description() const;
    std::string Address() const;
    std::string Nickname() const;
    // The nickname is the user's own: shown, not to be changed.
    void FixNickname(const std::string& Nick);
};
