// The window of the 16-million-colour picker: a colour square (HSI or
// Maxwell triangle), a value bar, the chosen colour with its red, green and
// blue values, and 60 custom-colour cells.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "ui/KColorSelectorForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TMColorSelector;

enum TSquareType { stHSI, stMaxwell };

// A picture with mouse events, drawn from its top left corner.
class TColorImage : public QWidget {
    Q_OBJECT
public:
    explicit TColorImage(QWidget* parent = nullptr);

    QImage Picture;
    QMenu* PopupMenu = nullptr;
    // The picture's pixel at P, P kept inside the picture; white when empty.
    TColor PixelAt(QPoint p) const;

    std::function<void(Qt::MouseButton Button, QPoint Pos)> OnMouseDown;
    std::function<void(QPoint Pos)> OnMouseMove;
    std::function<void(Qt::MouseButton Button, QPoint Pos)> OnMouseUp;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class TMColorSelectorFrm : public QWidget {
    Q_OBJECT
public:
    TMColorSelectorFrm(TMColorSelector* selector, QWidget* parent);

    TSquareType SquareType = stHSI;

    void SetColor(TColor Color);
    void DrawSquare();
    void SetValueMarker(int Y);
    static std::string ColorToHexText(TColor Color);
    void ShowHexCaption();
    void EndCustomColorMode();
    void StoreCustomColor(TColorPanel* Cell);

    // The chosen colour (Panel1's).
    TColor ChosenColor() const;
    // The row of the value bar's marker.
    int ValueMarker() const { return marker_; }
    bool CustomColorMode() const { return customMode_; }
    TColorImage* Image1() const { return image1_; }
    TColorImage* Image2() const { return image2_; }
    TColorPanel* Cell(int n) const { return cells_[size_t(n - 1)]; } // 1 to 60

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Image1MouseDown(Qt::MouseButton button, QPoint pos);
    void Image1MouseMove(QPoint pos);
    void Image1MouseUp(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button, QPoint pos);
    void Image2MouseMove(QPoint pos);
    void Image2MouseUp(Qt::MouseButton button);
    void DblClickColor();
    bool Edit1KeyPress(QLineEdit* edit, QKeyEvent* event);
    void Edit1Change(QLineEdit* edit);
    void PopupMenu1Popup();
    void HSI1Click();
    void MaxwellTriangle1Click();
    void Button1Click();
    void CColor1Click(TColorPanel* cell);
    void SetMarkerFromMouse(int y);
    int EditIndex(QLineEdit* edit) const;

    TMColorSelector* selector_;
    TColorImage* image1_;
    TColorImage* image2_;
    TColorPanel* panel1_;
    std::array<QLineEdit*, 3> edits_{};
    // Each edit's change event is attached by a key press and detached
    // again by the change it brings.
    std::array<bool, 3> editAttached_{};
    QPushButton* button1_;
    QLabel* label1_;
    QMenu* popupMenu1_;
    QAction* hsi1_;
    QAction* maxwellTriangle1_;
    std::array<TColorPanel*, 60> cells_{};
    bool image1Drag_ = false;
    bool image2Drag_ = false;
    bool customMode_ = false;
    int marker_ = 0;
};
