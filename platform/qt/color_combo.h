// A combo box of colours: each item has the text "c" and its colour (a COLORREF) as item data.
#pragma once

#include <QComboBox>
#include <cstdint>

class CColorCombo : public QComboBox {
public:
    explicit CColorCombo(QWidget* parent = nullptr);

    void AddColor(std::uint32_t color);
    // The 15 standard colours in table order.
    void AddStandardColors();
    // Selects the last item of the colour, or item 0 when none has it.
    void SelectColor(std::uint32_t color);
    std::uint32_t GetColor(int index) const;

    static const std::uint32_t kStandardColors[15];

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A COLORREF (red in the low byte) as a Qt colour.
QColor ColorFromRef(std::uint32_t color);
