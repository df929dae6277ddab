// The URL Catcher: the caught addresses of the active session's profile,
// to open, add, edit, delete and send to a window of the session. The rows
// are a copy; OK writes them back to the list and its file, Cancel leaves
// both as they were. The session is held by its handle.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TServer;

// "FTP Site" for an address holding "ftp", else "E-mail Address" for one
// holding "@", else "Website".
const char* URLKindOf(const std::string& Address);

class TFrmURLCatcher : public QDialog {
    Q_OBJECT
public:
    // The rows of Server's list (none without a session).
    explicit TFrmURLCatcher(TServer* Server, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QTreeWidget* URLList = nullptr;
    QPushButton* Button4 = nullptr; // Open
    QPushButton* Button1 = nullptr; // Add
    QPushButton* Button2 = nullptr; // Edit
    QPushButton* Button3 = nullptr; // Delete
    QPushButton* Button5 = nullptr; // Clear
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button7 = nullptr; // OK
    QPushButton* Button6 = nullptr; // Cancel
    QMenu* PopupMenu1 = nullptr;
    QMenu* Sendto = nullptr;

    // The values of a row.
    static std::string AddressOf(const QTreeWidgetItem* Row);
    static std::string TitleOf(const QTreeWidgetItem* Row);
    static std::string FromOf(const QTreeWidgetItem* Row);
    static double DateOf(const QTreeWidgetItem* Row);

    void OpenSelected();
    void AddURL();
    void EditSelected();
    // Fills Sendto with the session's windows.
    void BuildSendTo();
    // Sends the selected row to the window Name of the session.
    void SendSelectedTo(const std::string& Name);
    // Writes the rows back to the session's list and its file, and closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TServer* Session() const;
    QTreeWidgetItem* AddRow(const std::string& Address, const std::string& Title, const std::string& From,
                            double Date);
    void SetRow(QTreeWidgetItem* Row, const std::string& Address, const std::string& Title,
                const std::string& From, double Date);
    void SelectionChanged();

    int32_t session_ = 0;
};

// Shows the catcher for the active session, modally.
void ShowURLCatcher(TServer* Active);
