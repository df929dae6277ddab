// "Nicklist Filter": one nick-list colour rule (colour, mask, the operator,
// away and ignore boxes, member modes).
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TColorComboBox;

class TFrmNicklistFilter : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNicklistFilter(QWidget* Parent = nullptr);

    // The controls from a rule text.
    void SetRule(const std::string& Rule);
    // The rule text of the controls: a mask or modes only when their box
    // is ticked.
    std::string Rule() const;

    TColorComboBox* ColorBox = nullptr;
    QCheckBox* MaskCheck = nullptr;  // "Nick and/or Address (nick!use@host):"
    QLineEdit* MaskEdit = nullptr;
    QCheckBox* OperCheck = nullptr;
    QCheckBox* AwayCheck = nullptr;
    QCheckBox* IgnoreCheck = nullptr;
    QCheckBox* ModeCheck = nullptr;  // "User has mode (.@+% etc.):"
    QLineEdit* ModeEdit = nullptr;
    QCheckBox* StopCheck = nullptr;  // hidden
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void EnablingRule();
};
