// The profile wizard: three pages (profile name, the IRC settings, a
// review) that write a new profile file and make it the default profile.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TUserProfile;

class TFrmProfileWizard : public QDialog {
    Q_OBJECT
public:
    explicit TFrmProfileWizard(QWidget* parent = nullptr);
    ~TFrmProfileWizard() override;

    QStackedWidget* Notebook1 = nullptr;
    QPushButton* Button1 = nullptr; // Close
    QPushButton* Back = nullptr;
    QPushButton* Next = nullptr;
    QLineEdit* Edit1 = nullptr; // nickname
    QLineEdit* Edit2 = nullptr; // alternative nickname
    QLineEdit* Edit3 = nullptr; // your name
    QLineEdit* Edit4 = nullptr; // e-mail address
    QLineEdit* Edit5 = nullptr; // finger message
    QLineEdit* Edit6 = nullptr; // quit message
    QComboBox* Edit7 = nullptr; // IRC server
    QLineEdit* Edit8 = nullptr; // default port
    QLineEdit* Edit9 = nullptr; // profile name
    QCheckBox* CheckBox1 = nullptr; // friendly messages (hidden)
    std::array<QLabel*, 8> ReviewLabels{};

    // The file Finish wrote; empty before.
    const std::string& SavedFile() const { return savedFile_; }

    // Public IRC servers the server box offers, and the one preselected.
    static const std::vector<std::string>& ServerHosts();
    static constexpr const char* PreselectedHost = "irc.libera.chat";

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NextClick();
    void BackClick();
    void Notebook1PageChanged();
    void Edit9Change();
    void Edit3Change();
    void Finish();
    // The wizard's fields into the open profile.
    void WriteProfile(int32_t port, const std::string& user);

    std::unique_ptr<TUserProfile> profile_;
    std::string savedFile_;
    bool finishing_ = false;
};

// Runs the wizard modally.
void RunProfileWizard();
