// "DCC Send File": the file dialog with a "Send To:" nick box below it. The
// recent nicks live in the profile file's [DCCFileNicks] section.
#pragma once

#include <QFileDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMessageBox;
class TServer;

class TDCCSendDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TDCCSendDialog(QWidget* parent = nullptr);

    // Set before showing: the profile file, the preset nick (also the result).
    std::string ProfileFile;
    std::string SendToNick;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label = nullptr;
    // The "Nickname Required" box of the last OK with an empty nick.
    QMessageBox* NickRequired = nullptr;

    // The nick list: the stored nicks that differ from SendToNick (without
    // case), then SendToNick; sorted; SendToNick selected.
    void FillNicks();
    // [DCCFileNicks] written anew from the list (and a typed nick not in it).
    void StoreNicks();
    std::vector<std::string> Files() const;

    void accept() override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool filled_ = false;
    bool filling_ = false; // the list is being filled: its changes are not typed nicks
};

// Runs the dialog (without blocking) for Server and offers each chosen file
// to the chosen nick.
void ShowDccSendDialog(TServer* Server, const std::string& Nick);
