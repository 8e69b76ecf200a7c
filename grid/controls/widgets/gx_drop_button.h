// The drop-down button of an edit: where it sits inside the edit's frame (right or left end, as
// wide as its bitmap and margins plus 4), and the tracking of a click on it: pressed, dragged off
// (drawn up), back on (drawn down), released on it: one notification. No window: the edit feeds it
// the points and keys it gets.
#pragma once

class CGXBDropButton {
public:
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
        bool operator==(const Rect&) const = default;
    };

    // The bitmap's size; a width of 0 (or less) means no bitmap and no button.
    void SetBitmapSize(int width, int height);
    bool HasButton() const { return m_bitmapWidth > 0; }
    void SetButtonRight(bool right) { m_right = right; }
    bool IsButtonRight() const { return m_right; }
    void SetButtonMargins(unsigned short left, unsigned short right);
    // The left margin in the low word, the right one in the high word.
    unsigned GetButtonMargins() const { return m_leftMargin | (static_cast<unsigned>(m_rightMargin) << 16); }
    int ButtonWidth() const;

    // Takes the button's room off a proposed client rectangle and places the button there.
    Rect Layout(const Rect& proposedClient);
    const Rect& ButtonRect() const { return m_button; }
    // Where the bitmap is drawn inside the button (after its two frame pixels; one further when pressed).
    void BitmapOrigin(int& x, int& y) const;

    // A press on the button starts tracking (false when it is not on the button or already pressed).
    bool Press(int x, int y);
    // A move while tracking: the pressed look follows the pointer; true when the look changed.
    bool Move(int x, int y);
    // The release ends tracking: true when the edit must notify (released on the button).
    bool Release(int x, int y);
    // Tracking ends without a notification.
    void Cancel();
    bool IsPressed() const { return m_pressed; }
    bool IsTracking() const { return m_tracking; }

    // F4 and Alt+Down drop down as a click does (with or without a button).
    static bool IsDropKey(int virtualKey, bool alt) { return (virtualKey == 0x73 && !alt) || (virtualKey == 0x28 && alt); }

private:
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    bool m_right = true;
    unsigned short m_leftMargin = 1, m_rightMargin = 1;
    Rect m_button;
    bool m_pressed = false, m_tracking = false;
};
