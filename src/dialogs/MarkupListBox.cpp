/*
 * Turns marked-up lines into runs of one style and paints them inside ordinary list items. AddLine
 * stores a line twice: its plain text as the item's text, and the marked-up form under LineRole,
 * which the delegate parses again at each paint. ParseMarkup serves both painting and the plain
 * text, so the two agree on what counts as a tag.
 */
#include "dialogs/MarkupListBox.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/ColorNames.h"
#include "rtl/Text.h"

namespace {

constexpr int LineRole = Qt::UserRole + 1;

class TMarkupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem plain = Option;
        initStyleOption(&plain, Index);
        // The style draws the background and selection only; with the text left in, it would
        // appear beneath the runs.
        plain.text.clear();
        QStyle* style = plain.widget ? plain.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &plain, Painter, plain.widget);
        const bool selected = (Option.state & QStyle::State_Selected) != 0;
        const QColor text = Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        Painter->save();
        int x = Option.rect.left() + 3;
        const std::string line = rtl::FromQString(Index.data(LineRole).toString());
        for (const TMarkupRun& run : ParseMarkup(line)) {
            QFont font = Option.font;
            font.setUnderline(run.Underline);
            Painter->setFont(font);
            // On a selected row the run colours give way to the highlighted-text colour.
            Painter->setPen(selected || run.Colour == -1 ? text : platform::ColorToQColor(run.Colour));
            const QString piece = rtl::ToQString(run.Text);
            const int width = QFontMetrics(font).horizontalAdvance(piece);
            // The spare pixel widens the box against clipping; x moves on by the bare width, so
            // the runs join without gaps.
            Painter->drawText(QRect(x, Option.rect.top(), width + 1, Option.rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, piece);
            x += width;
        }
        Painter->restore();
    }
};

} // namespace

std::vector<TMarkupRun> ParseMarkup(std::string_view Line)
{
    std::vector<TMarkupRun> runs;
    TMarkupRun current;
    auto flush = [&] {
        if (!current.Text.empty())
            runs.push_back(current);
        // Only the text is reset: colour and underline carry over, so "<c:Red>a<u>b" gives a red
        // "a" and a red, underlined "b".
        current.Text.clear();
    };
    size_t i = 0;
    while (i < Line.size()) {
        if (Line[i] == '<') {
            const size_t close = Line.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view tag = Line.substr(i + 1, close - i - 1);
                platform::TColor colour = -1;
                if (tag == "u" || tag == "/u") {
                    flush();
                    current.Underline = tag == "u";
                    i = close + 1;
                    continue;
                }
                if (tag.substr(0, 2) == "c:" && platform::IdentToColor(tag.substr(2), colour)) {
                    flush();
                    current.Colour = colour;
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unknown or unclosed tag gives up only its "<" as text, and scanning resumes right
        // behind it: "<x<u>b" yields "<x" and then an underlined "b".
        current.Text += Line[i++];
    }
    flush();
    return runs;
}

std::string MarkupPlainText(std::string_view Line)
{
    std::string text;
    for (const TMarkupRun& run : ParseMarkup(Line))
        text += run.Text;
    return text;
}

TMarkupListBox::TMarkupListBox(QWidget* Parent, const char* Name) : QListWidget(Parent)
{
    setObjectName(QString::fromLatin1(Name));
    setItemDelegate(new TMarkupDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TMarkupListBox::AddLine(const std::string& Line)
{
    auto* item = new QListWidgetItem(rtl::ToQString(MarkupPlainText(Line)), this);
    item->setData(LineRole, rtl::ToQString(Line));
}

void TMarkupListBox::SetLines(const std::string& Text)
{
    clear();
    size_t start = 0;
    // After a final LF start equals the size, and the empty rest adds no item, while empty lines
    // in between do: "a\n\nb\n" gives "a", "" and "b".
    while (start <= Text.size()) {
        size_t end = Text.find('\n', start);
        std::string line = Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (end == std::string::npos) {
            if (!line.empty())
                AddLine(line);
            break;
        }
        AddLine(line);
        start = end + 1;
    }
}

std::string TMarkupListBox::Line(int Index) const
{
    const QListWidgetItem* it = item(Index);
    // An index outside the list gives an empty string, just as an empty line does.
    return it ? rtl::FromQString(it->data(LineRole).toString()) : std::string();
}

void TMarkupListBox::focusInEvent(QFocusEvent* Event)
{
    // The list does not own the target, which must stay alive as long as the list can be entered.
    if (FocusTarget) {
        FocusTarget->setFocus();
        return;
    }
    QListWidget::focusInEvent(Event);
}
