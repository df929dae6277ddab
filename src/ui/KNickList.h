// The channel nick list's view: a multi-select list over a nick store,
// drawn by a delegate in each entry's own colours. A list made without a
// store keeps one of its own.
#pragma once

#include <QFont>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/NickStore.h"

class QItemSelection;

namespace nicklist_detail {
class TNickModel;
}

// The entries and their colours belong to the store and survive a change of view. The list itself
// keeps what belongs to the screen: item height, text indent, hint font and images.
class TKNickList : public QListView {
    Q_OBJECT
public:
    using TMouseItemClickedEvent = std::function<void(TKNickList* Sender, int Index, TNickInfo* CurNick)>;
    using TMouseOutEvent = std::function<void(TKNickList* Sender)>;
    using TAddNickEvent = std::function<void(TKNickList* Sender, TNickInfo* NewNick, int NewNickCount,
                                             const TNickCount& LevelCount)>;
    using TRemoveNickEvent = std::function<void(TKNickList* Sender, TNickInfo* RemovedNick,
                                                int NewNickCount, const TNickCount& LevelCount)>;
    using TChangeNickLevelEvent = std::function<void(TKNickList* Sender, TNickInfo* CurNick,
                                                     const TNickCount& LevelCount,
                                                     TNickLevel OldLevel, TNickLevel NewLevel)>;
    using TChangeNickEvent = std::function<void(TKNickList* Sender, TNickInfo* CurNick,
                                                const std::string& NewNick, const std::string& OldNick)>;
    using TDropFilesEvent = std::function<void(TKNickList* Sender, QPoint Position,
                                               const rtl::TStringList& FileList)>;
    // Declared for the event types' sake; the list raises neither.
    using THintEvent = std::function<void(TKNickList* Sender, int Index, std::string& Hint)>;
    using TMouseOverItemEvent = std::function<void(TKNickList* Sender, int Index, TNickInfo* CurNick)>;

    explicit TKNickList(QWidget* parent = nullptr);
    // A view of Store, which outlives it or leaves it empty.
    explicit TKNickList(TNickStore& Store, QWidget* parent = nullptr);
    ~TKNickList() override;

    // Do not keep this reference past the life of a store given from outside: once that store is
    // gone, the list answers with its own.
    TNickStore& Store() const { return *store_; }

    // The list's own text routines (IRCFuncs has a StripNickSymbol of its own).
    static std::string StripNickSymbol(std::string_view nick) { return TNickStore::StripNickSymbol(nick); }
    static std::string StripLevelChar(std::string_view nick) { return TNickStore::StripLevelChar(nick); }
    static std::string NickLevelSymbol(TNickLevel level) { return TNickStore::NickLevelSymbol(level); }

    // The store's entries and look-ups (see TNickStore).
    TNickInfo* AddNick(const std::string& Nick, const std::string& Host, int ImageIndex,
                       TColor TextColor, TColor BackColor, TNickLevel Level, int Data)
    {
        return store_->AddNick(Nick, Host, ImageIndex, TextColor, BackColor, Level, Data);
    }
    void RemoveNick(const std::string& Nick) { store_->RemoveNick(Nick); }
    void SetNickLevel(const std::string& Nick, TNickLevel Level) { store_->SetNickLevel(Nick, Level); }
    TNickLevel GetNickLevel(const std::string& Nick) const { return store_->GetNickLevel(Nick); }
    void ChangeNick(int Index, const std::string& NewNick) { store_->ChangeNick(Index, NewNick); }
    void SetNickColors(int Index, TColor TextColor, TColor BackColor) { store_->SetNickColors(Index, TextColor, BackColor); }
    void ClearNicks() { store_->ClearNicks(); }
    void Resort() { store_->Resort(); }
    // While the store's update count is above zero, Repaint does nothing and a list attached to
    // the store starts with painting off. Each call needs its EndUpdate.
    void BeginUpdate() { store_->BeginUpdate(); }
    void EndUpdate() { store_->EndUpdate(); }
    TNickInfo* FindNick(const std::string& Nick) const { return store_->FindNick(Nick); }
    int IndexOfNick(const std::string& Nick) const { return store_->IndexOfNick(Nick); }
    int NickIndex(const std::string& Nick) const { return store_->NickIndex(Nick); }
    void SelectNick(const std::string& Nick) { store_->SelectNick(Nick); }
    int FindNickStarting(const std::string& Prefix, int StartIndex) const
    {
        return store_->FindNickStarting(Prefix, StartIndex);
    }
    int Count() const { return store_->Count(); }
    // Null when the row has no entry; the model and the delegate test for it.
    TNickInfo* Nick(int Index) const { return store_->Nick(Index); }
    TNickCount NickCount() const { return store_->NickCount(); }
    // Whether item Index is selected on screen (the saved state is Selected).
    bool ItemSelected(int Index) const { return store_->ItemSelected(Index); }
    int ItemIndex() const { return store_->ItemIndex(); }
    uint64_t ChangeCount() const { return store_->ChangeCount(); }
    // The first visible row.
    int TopIndex() const;
    void SetTopIndex(int Index);

    // Published properties.
    TColor Color() const { return store_->Color(); }
    // Kept in the store, so the colour stays when another list takes the store over. The area
    // below the items gets it through UpdatePalette.
    void SetColor(TColor color) { store_->SetColor(color); }
    TColor DefaultBackgroundColor() const { return store_->DefaultBackgroundColor(); }
    void SetDefaultBackgroundColor(TColor color) { store_->SetDefaultBackgroundColor(color); }
    TColor DefaultTextColour() const { return store_->DefaultTextColour(); }
    void SetDefaultTextColour(TColor color) { store_->SetDefaultTextColour(color); }
    const QList<QPixmap>& Images() const { return images_; }
    void SetImages(QList<QPixmap> images) { images_ = std::move(images); }
    int IndentTextLeft() const { return indentTextLeft_; }
    void SetIndentTextLeft(int indent);
    bool IndentNoImages() const { return indentNoImages_; }
    void SetIndentNoImages(bool value) { indentNoImages_ = value; }
    TNickImages& NickImages() { return store_->NickImages(); }
    bool UseNickImages() const { return store_->UseNickImages(); }
    void SetUseNickImages(bool value) { store_->SetUseNickImages(value); }
    bool UseSymbols() const { return store_->UseSymbols(); }
    void SetUseSymbols(bool value) { store_->SetUseSymbols(value); }
    const QFont& HintFont() const { return hintFont_; }
    // Starts as the font the list has when it is made and does not follow later font changes.
    void SetHintFont(const QFont& font) { hintFont_ = font; }
    // Height of one item: the text height of "W" plus 1.
    int ItemHeight() const { return itemHeight_; }

    // Raised when the left button is released inside the viewport, after the selection is saved in
    // the entries. Index is ItemIndex(), and CurNick may be null.
    TMouseItemClickedEvent OnMouseItemClicked;
    TMouseOutEvent OnMouseOut;
    TAddNickEvent OnAddNick;
    TRemoveNickEvent OnRemoveNick;
    TChangeNickLevelEvent OnChangeNickLevel;
    TChangeNickEvent OnChangeNick;
    // Setting it is what makes the list accept drags; without a handler they are refused.
    TDropFilesEvent OnDropFiles;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TNickStore;
    friend class nicklist_detail::TNickModel;

    void Attach();
    // Qt's model rules apply: announce the row before the entries change and call EndInsert right
    // after the change.
    void BeginInsert(int Row);
    void EndInsert();
    // Until EndRemove, selection changes do not mark the saved flags stale, so the pair must be
    // closed or later changes would go unsaved.
    void BeginRemove(int Row);
    void EndRemove();
    // For changes too wide to tell row by row. The reset drops Qt's selection and caret, so save
    // them first if they matter.
    void BeginReset();
    void EndReset();
    void RowChanged(int Row);
    // The store goes first: the view is left with an empty one of its own.
    void Detach();
    // Selects this row alone and moves the caret to it; a negative row clears the selection and
    // leaves the caret.
    void SelectRow(int Row);
    // -1 when there is no caret.
    int CurrentRow() const;
    bool RowSelected(int Row) const;
    // Copies the selection on screen into the entries' flags; RestoreSelection goes the other way.
    // Both return at once when selectionInSync_ is set, so clear it first to force a copy.
    void SaveSelection();
    void RestoreSelection();
    void SelectionChanged();
    void Repaint();
    void UpdateItemHeight();
    void UpdatePalette();

    // Null for a list given a store, until Detach makes one. It is destroyed before the base
    // class, while the model, a child object, goes with the base; hence the destructor empties it
    // first.
    std::unique_ptr<TNickStore> ownStore_;
    // Either ownStore_ or a store owned elsewhere, so nothing is to be deleted through this
    // pointer.
    TNickStore* store_;
    nicklist_detail::TNickModel* model_;
    // True while RestoreSelection runs or a row is being removed; SelectionChanged then leaves the
    // sync flag alone.
    bool restoringSelection_ = false;
    int itemHeight_ = 0;

    QList<QPixmap> images_;
    // Pixels between an item's left edge and its text: an item at x 0 has its text at x 2. The
    // background still fills the whole item.
    int indentTextLeft_ = 2;
    bool indentNoImages_ = true;
    QFont hintFont_;
};
