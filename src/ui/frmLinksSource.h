// "Links": the answer to LINKS as a tree of servers built from their hop
// counts. One window at a time; closing frees it.
#pragma once

#include <QDialog>

#include <string>

class QTreeWidget;
namespace rtl {
class TStringList;
}

class TfrmLinks : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLinks(QWidget* parent = nullptr);
    ~TfrmLinks() override;

    QTreeWidget* TreeView1 = nullptr;

    // Replaces the tree with the "364:" lines of Lines (oldest first).
    void BuildLinksTree(const rtl::TStringList& Lines);

protected:
    void showEvent(QShowEvent* event) override;
};

// The open window, or null.
TfrmLinks* OpenLinksWindow();
// Opens the window (or reuses the open one) with Lines.
void ShowLinks(const rtl::TStringList& Lines);
