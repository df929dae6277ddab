// A read-only list box whose lines carry colour and underline markup:
// "<c:Name>" draws the rest of the line (until the next "<c:...>") in the
// colour of that name (a colour name without "cl", such as Red or
// Highlight, or the "$00BBGGRR" form), "<u>" and "</u>" start and end
// underlining. Unknown tags are drawn as text.
#pragma once

#include <QListWidget>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"

// One piece of a marked-up line.
struct TMarkupRun {
    std::string Text;
    platform::TColor Colour = -1; // -1: the list's text colour
    bool Underline = false;
    bool operator==(const TMarkupRun&) const = default;
};
std::vector<TMarkupRun> ParseMarkup(std::string_view Line);
// The line without its markup.
std::string MarkupPlainText(std::string_view Line);

class TMarkupListBox : public QListWidget {
    Q_OBJECT
public:
    TMarkupListBox(QWidget* Parent, const char* Name);
    // One item per marked-up line.
    void AddLine(const std::string& Line);
    // The lines of Text, separated by CR LF or LF.
    void SetLines(const std::string& Text);
    // The marked-up line of item Index.
    std::string Line(int Index) const;

    // Where the focus goes when the box is entered (none: it keeps it).
    QWidget* FocusTarget = nullptr;

protected:
    void focusInEvent(QFocusEvent* Event) override;
};
