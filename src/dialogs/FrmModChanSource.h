// The "Channel" dialog: one favourite channel's name, description and
// network. The creator sets the caption and the edits, runs it modally and
// reads the edits after OK.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFrmModChan : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModChan(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // name
    QLineEdit* Edit2 = nullptr; // description
    QLineEdit* Edit3 = nullptr; // network
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EditChange();
};
