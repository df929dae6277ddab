// The dialog that opens one more connection: server, port, profile and
// password.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmNewServer : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNewServer(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;     // server host name
    QComboBox* ComboBox1 = nullptr; // profile names
    QLineEdit* Edit3 = nullptr;     // password
    QLineEdit* Edit2 = nullptr;     // port
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void EditChange();
};

// Runs the dialog; on OK opens and connects the session (ConnectServer).
void RunNewServerDialog(QWidget* parent);
