// A list box whose items carry a check box (bitmaps 772 unchecked and 773 checked, 13 by 13 pixels);
// each item's check state is its item data.
#pragma once

#include <QImage>
#include <QListWidget>
#include <cstdint>

class CBoxedList : public QListWidget {
public:
    explicit CBoxedList(QWidget* parent = nullptr);

    int AddString(const QString& text, int checked = 0);
    int InsertString(int index, const QString& text, int checked = 0);
    bool GetCheck(int index, int& state) const;
    // With the item selected among two or more selected items, every selected item gets the state.
    void SetCheck(int index, int state);
    // The item's check-box rectangle: the item's rectangle cut to 13 pixels from its left edge.
    QRect GetItemRect(int index) const;
    // The first item whose check box contains the point, or -1.
    int HitTest(QPoint point) const;

    const QImage& CheckBitmap(bool checked) const { return checked ? m_checked : m_unchecked; }
    std::int32_t m_bClickHandled = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Toggle(int index);
    QImage m_unchecked, m_checked;
};
