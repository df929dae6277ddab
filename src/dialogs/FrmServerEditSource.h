// "Server Editor": one entry of the server list file (description, host,
// password, ports).
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class TFrmServerEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmServerEdit(QWidget* Parent = nullptr);

    // The entry's value: host, description, ports and password joined by
    // "|"; a "|" typed into a field (it would split the entry) is written
    // as a blank.
    std::string Value() const;

    QLineEdit* Edit3 = nullptr; // description
    QLineEdit* Edit1 = nullptr; // host
    QLineEdit* Edit4 = nullptr; // password
    QLineEdit* Edit2 = nullptr; // ports
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The value of a server list entry from its four fields, as the editor
// writes it.
std::string ServerEntryValue(const std::string& Host, const std::string& Description, const std::string& Ports,
                             const std::string& Password);

// "Network Editor": the name of a network of the server list file.
class TFrmNetworkEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNetworkEdit(QWidget* Parent = nullptr);

    // Empty when Name can be a network (section) name, else why not.
    static std::string NameProblem(const std::string& Name);

    QLineEdit* Edit1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // OK: a name that cannot be a network is refused with a message and
    // the editor stays open.
    void OKClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};
