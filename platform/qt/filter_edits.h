// Edit controls that filter typed characters: times, integers, decimal numbers, and texts without
// backslashes (settings file values). An accepted character is typed as usual; a refused one beeps
// (the backslash of CIniStringEdit is dropped silently).
#pragma once

#include <QLineEdit>

class CFilterEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Whether the character is typed.
    virtual bool Accepts(QChar c) const = 0;
    // Whether a refused character beeps.
    virtual bool BeepsOnRefusal() const { return true; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class CTimeEdit : public CFilterEdit {
public:
    using CFilterEdit::CFilterEdit;
    bool Accepts(QChar c) const override;
};

// Registers CTimeEdit as the dialog component "TimeEdit" (a dialog's duration and time fields).
void RegisterTimeEditComponent();

class CIntEdit : public CFilterEdit {
public:
    using CFilterEdit::CFilterEdit;
    bool Accepts(QChar c) const override;
};

class CFloatEdit : public CFilterEdit {
public:
    using CFilterEdit::CFilterEdit;
    bool Accepts(QChar c) const override;
};

class CIniStringEdit : public CFilterEdit {
public:
    using CFilterEdit::CFilterEdit;
    bool Accepts(QChar c) const override { return c != '\\'; }
    bool BeepsOnRefusal() const override { return false; }
};
