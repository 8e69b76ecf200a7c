// The view of the rich-text report (the least the shell needs: the class of its template).
#pragma once

#include "platform/qt/view.h"

class CWordPadView : public platform::View {
public:
    explicit CWordPadView(QWidget* parent = nullptr) : platform::View(parent) {}
};
