// The combo-box cells' popup list on Qt: a popup window (it takes the keyboard but never the
// activation from the grid's top-level window) holding a list widget, with check boxes for check
// lists and column painting with a title header for tabbed lists. Messages the list sends reach
// the owner at once; those it posts go through the event queue. A click outside closes the popup
// (Qt's popup rule); the list then posts that it lost the focus.
#pragma once

#include <memory>

#include "grid/engine/gx_drop_down_list.h"

class QWidget;
class QListWidget;
class QPainter;
class QRect;
class QString;
class QColor;

// The tallest bitmap among the fields of an entry (0 without one).
int GXDropDownBitmapHeight(const QString& line);
// Paints one entry's tab-separated fields between the columns' tab stops (titles centred).
void GXPaintDropDownFields(QPainter& p, const QRect& r, const QString& line, const GXDropDownColumns& c,
                           const QColor& text, bool titles);

class CGXGridCombo : public CGXDropDownList {
public:
    CGXGridCombo(QWidget* grid, CGXDropDownOwner* owner, GXDropDownKind kind);
    ~CGXGridCombo() override;

    void ResetContent() override;
    int AddString(const std::string& text) override;
    int GetCount() const override;
    std::string GetText(int index) const override;
    int GetCurSel() const override;
    void SetCurSel(int index) override;
    int GetItemHeight() const override;
    void SetTopIndex(int index) override;
    void SetCellFont(const CGXFont& font, int zoom) override;
    void SetColors(std::uint32_t text, std::uint32_t back) override;
    void Place(const GXRect& screen, const GXRect& header) override;
    void Hide() override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;
    void PostToOwner(unsigned message, long lParam) override;
    void SetCheck(int index, int check) override;
    int GetCheck(int index) const override;
    void SetColumns(const GXDropDownColumns& columns) override;

    // The widgets (tests drive them).
    QWidget* GetPopup() const;
    QListWidget* GetListWidget() const;
    QWidget* GetHeader() const;

    class CGXComboListBox;

private:
    // A key the list posted to its owner, delivered with Shift down or up as it was posted.
    static void DeliverPostedKey(QWidget* grid, CGXDropDownOwner* owner, unsigned key, bool shift);
    CGXComboListBox* m_filter; // owned by the popup widget, which goes with deleteLater
};
