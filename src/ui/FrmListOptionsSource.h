// "Channel List Options": the [List] filter and save name of a session's
// profile; "&Get List" stores them and sends LIST.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TServer;

class TFrmListOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFrmListOptions(TServer* Server, QWidget* parent = nullptr);

    QLabel* LblTitle = nullptr;
    QLineEdit* EdtFilename = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QRadioButton* RbName = nullptr;
    QRadioButton* RbTopic = nullptr;
    QRadioButton* RbBoth = nullptr;
    QLineEdit* EdtMatches = nullptr;
    QCheckBox* ChkHide = nullptr;
    QLineEdit* EdtHideMatch = nullptr;
    QCheckBox* ChkAlphaNum = nullptr;
    QSpinBox* SpnMinCnt = nullptr;
    QSpinBox* SpnMaxCnt = nullptr;
    QCheckBox* ChkShowDialog = nullptr;
    QPushButton* BtnGetList = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The keys into the controls.
    void LoadOptions();
    // Stores the controls and sends LIST (nothing when the session is gone).
    void GetList();

private:
    int32_t serverHandle_ = 0;
};

// The dialog for Server (nothing without a connection); it does not hold
// up the sessions while it is open.
void ShowListOptions(TServer* Server);
// The List Channels command: the options dialog when [List] ShowDialog is
// set, else LIST at once.
void ListChannels(TServer* Server);
