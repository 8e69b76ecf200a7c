// The LED control's property pages. Every page drives the control through its dispatch interface
// only and applies each change at once: the field's value is put, then every field of the page is
// read back from the control, so a refused value is replaced by the control's own.
#include "led/led_pages.h"
#include "led/ui/led_window.h"
#include "platform/qt/fit_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

using namespace platform;

namespace {

// The kind decides three things for a field: the widget the constructor builds, the text or state
// Load shows, and the conversion Changed applies. A Choice has no type of its own on the control's
// side: it travels as a Short holding the list position.
enum class FieldKind { Double, Short, Text, Check, Choice };

// One field of a page; the order of the specs is the order of the rows. The label is a bare
// pointer, so it must point to text that outlives the page, as the string literals in MakePage do.
struct FieldSpec {
    int id;
    FieldKind kind;
    const char* label;
    DISPID dispid;
};

// The position in this list is the number put to the control and read back from it, so the order
// matters: choosing "Step Value" puts 1, and a control that answers 2 shows "Between LEDs".
const char* const kTypeChoices[] = {"Fixed Number", "Step Value", "Between LEDs"};

// A page built from a list of specs. The spec, the widget and the last known value of a field
// share one index in specs_, widgets_ and members_, and these lists must stay in step. The control
// is held by a plain pointer without a reference, so it must outlive the page.
class LedPage : public QWidget {
public:
    // A page that reads at paint shows the control's properties again at every paint of its own.
    LedPage(IDispatch* control, std::vector<FieldSpec> fields, QWidget* parent, bool readsAtPaint = true)
        : QWidget(parent), control_(control), specs_(std::move(fields)), readsAtPaint_(readsAtPaint)
    {
        auto* grid = new QGridLayout(this);
        int row = 0, choices = 0, choiceRow = 0;
        // The reference names the element inside specs_, and the slots below keep it for the
        // page's life. The list must therefore not grow or be reassigned after construction.
        for (const FieldSpec& f : specs_) {
            QWidget* w = nullptr;
            switch (f.kind) {
            case FieldKind::Check: {
                auto* box = new QCheckBox(f.label, this);
                if (f.dispid == dispidShowRightCaption) box->setLayoutDirection(Qt::RightToLeft); // text left of the box
                // The clicked signal comes from the user's action and not from setChecked, so Load
                // can set the box without causing a put.
                connect(box, &QCheckBox::clicked, this, [this, &f] { Changed(f); });
                w = box;
                grid->addWidget(box, row, 0, 1, 2);
                break;
            }
            case FieldKind::Choice: {
                // The lists stand side by side under their headings ("Left", "Right"), in the row
                // "Control Type".
                auto* combo = new QComboBox(this);
                for (const char* c : kTypeChoices) combo->addItem(c);
                // Like clicked, activated is raised by the user's choice and not by
                // setCurrentIndex.
                connect(combo, qOverload<int>(&QComboBox::activated), this, [this, &f] { Changed(f); });
                w = combo;
                // The first list reserves two rows, one for the headings and one for the lists.
                // Starting at row 0, the headings go to row 0, the lists to row 1, and row becomes
                // 2.
                if (choices == 0) {
                    choiceRow = row;
                    grid->addWidget(new QLabel("Control Type", this), choiceRow + 1, 0);
                    row += 2;
                }
                ++choices;
                grid->addWidget(new QLabel(f.label, this), choiceRow, choices);
                grid->addWidget(combo, choiceRow + 1, choices);
                // Cancels the increment at the end of the loop, since a list takes no row beyond
                // the two reserved. On the tic mark page row is 2 after the first list and still 2
                // after the second, where the next field goes.
                --row;
                break;
            }
            case FieldKind::Text: {
                // Each caption's edit stands in its group.
                auto* box = new QGroupBox(f.label, this);
                auto* edit = new QLineEdit(box);
                (new QVBoxLayout(box))->addWidget(edit);
                // Raised on Return or when the focus leaves, so a half-typed caption is not put to
                // the control.
                connect(edit, &QLineEdit::editingFinished, this, [this, &f] { Changed(f); });
                w = edit;
                grid->addWidget(box, row, 0, 1, 2);
                break;
            }
            default: {
                auto* edit = new QLineEdit(this);
                connect(edit, &QLineEdit::editingFinished, this, [this, &f] { Changed(f); });
                w = edit;
                grid->addWidget(new QLabel(f.label, this), row, 0);
                grid->addWidget(edit, row, 1);
                break;
            }
            }
            // The field's number becomes the widget's object name, "ctrl210" for instance, by
            // which the widget can be found among the page's children.
            w->setObjectName(QString("ctrl%1").arg(f.id));
            widgets_.push_back(w);
            ++row;
        }
        // The row after the last field takes the spare height, which keeps the fields together at
        // the top of a tall page.
        grid->setRowStretch(row, 1);
        Load();
    }

    // A field that loses the focus while the page is taken down changes nothing.
    ~LedPage() override
    {
        // The child widgets are deleted by QWidget's destructor, after specs_ and members_ are
        // gone. A connection still in place then could run Changed on a page that is already
        // partly destroyed.
        for (QWidget* w : widgets_)
            w->disconnect(this);
    }

    // Every field from the control. Sparing the focus leaves the field the user is in as it is.
    void Load(bool spareFocus = false)
    {
        // Makes Changed ignore whatever the widgets signal while they are being filled; otherwise
        // a value just read could be put straight back.
        loading_ = true;
        for (std::size_t k = 0; k < specs_.size(); ++k) {
            Variant v;
            // A property the control does not answer keeps both its last known value and what its
            // widget shows, and the remaining fields are still read.
            if (control_->Invoke(specs_[k].dispid, DISPATCH_PROPERTYGET, {}, &v) != S_OK) continue;
            // Stored before the focus test, so the member follows the control even for the field
            // being edited. It is the value Changed falls back on when the typed text is no
            // number.
            members_[k] = v;
            QWidget* w = widgets_[k];
            if (spareFocus && w->hasFocus())
                continue;
            // Setting a text moves the cursor to the end and drops the selection and the undo
            // history. As Load can run at every paint, the text is touched only when it differs.
            auto show = [w](const QString& text) {
                auto* edit = static_cast<QLineEdit*>(w);
                if (edit->text() != text)
                    edit->setText(text);
            };
            switch (specs_[k].kind) {
            case FieldKind::Double:
                // Fifteen significant digits show a decimal entry as it was typed: 0.1 appears as
                // "0.1" and not with the tail of its binary form.
                show(QString::number(v.d, 'g', 15));
                break;
            case FieldKind::Short:
                show(QString::number(v.i));
                break;
            case FieldKind::Text:
                show(QString::fromStdString(v.s));
                break;
            case FieldKind::Check: static_cast<QCheckBox*>(w)->setChecked(v.i != 0); break;
            case FieldKind::Choice: static_cast<QComboBox*>(w)->setCurrentIndex(v.i); break;
            }
        }
        loading_ = false;
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        Load(); // changes made elsewhere appear when the page is shown
        QWidget::showEvent(e);
    }

    // The focus is spared here because a repaint can come at any moment, and a full Load would
    // then overwrite what the user is typing.
    void paintEvent(QPaintEvent* e) override
    {
        if (readsAtPaint_)
            Load(true); // and when it is painted
        QWidget::paintEvent(e);
    }

private:
    // Runs for one field the user has changed: converts the widget's content, puts it and reloads
    // the page.
    void Changed(const FieldSpec& f)
    {
        if (loading_) return;
        // The slot hands over the element inside specs_ itself, so its distance from the start is
        // the index. A copy of the spec would give a meaningless one.
        const std::size_t k = static_cast<std::size_t>(&f - specs_.data());
        QWidget* w = widgets_[k];
        Variant v;
        bool ok = true;
        switch (f.kind) {
        case FieldKind::Double: {
            v = Variant::Double(static_cast<QLineEdit*>(w)->text().toDouble(&ok));
            // The conversion accepts words such as "inf" and "nan" as numbers; they are refused
            // here along with text that does not parse.
            ok = ok && std::isfinite(v.d);
            break;
        }
        // The conversion fails for a fraction and for a number outside 16 bits: "1.5" and "40000"
        // both bring up the message, while "-5" passes on to the control.
        case FieldKind::Short: v = Variant::Short(static_cast<QLineEdit*>(w)->text().toShort(&ok)); break;
        case FieldKind::Text: v = Variant::String(static_cast<QLineEdit*>(w)->text().toStdString()); break;
        case FieldKind::Check: v = Variant::Boolean(static_cast<QCheckBox*>(w)->isChecked()); break;
        case FieldKind::Choice: v = Variant::Short(static_cast<std::int16_t>(static_cast<QComboBox*>(w)->currentIndex())); break;
        }
        // A field that holds no number is said to the user and keeps its member, the value last
        // read, which is put again; the page then shows the control's value.
        if (!ok) {
            QMessageBox box(QMessageBox::Warning, QString(),
                            f.kind == FieldKind::Short ? "Please enter an integer." : "Please enter a number.",
                            QMessageBox::Ok, this);
            box.exec();
            v = members_[k];
        }
        members_[k] = v;
        // The answer is not looked at: a put the control refused shows itself in the Load that
        // follows, which brings back the value the control kept.
        control_->Invoke(f.dispid, DISPATCH_PROPERTYPUT, std::span<const Variant>(&v, 1), nullptr);
        // The whole page is read, since a put may alter other properties as well. The focus is not
        // spared, so the edited field too takes the control's value, for example after a number
        // the control has limited.
        Load();
    }

    IDispatch* control_;
    std::vector<FieldSpec> specs_;
    std::vector<QWidget*> widgets_;
    bool readsAtPaint_;
    // Sized from specs_, which is declared earlier and therefore already filled when this
    // initializer runs. The order of these declarations must be kept.
    std::vector<Variant> members_ = std::vector<Variant>(specs_.size());
    bool loading_ = false;
};

// The Functions page: Activate LEDs and Set LED Colors. Its members start at 0 and the colour at
// "Green"; a button reads every field into the members, calls its method with them and shows the
// members again. A field that holds no number is said and keeps its member.
class LedFunctionsPage : public QWidget {
public:
    LedFunctionsPage(IDispatch* control, QWidget* parent) : QWidget(parent), control_(control)
    {
        auto* layout = new QVBoxLayout(this);
        // Builds one titled group: two number fields, the extra widget and the button. It stores
        // the fields in range, so both groups must exist before ShowFields or ReadFields runs. The
        // call is copied into the button's slot because the slot outlives this constructor.
        auto group = [&](const char* title, Range& range, QWidget* extra, int buttonId, auto call) {
            auto* box = new QGroupBox(title, this);
            auto* grid = new QGridLayout(box);
            range.min = new QLineEdit(box);
            range.max = new QLineEdit(box);
            range.min->setObjectName(QString("ctrl%1").arg(range.minId));
            range.max->setObjectName(QString("ctrl%1").arg(range.maxId));
            grid->addWidget(new QLabel("Minimum Value", box), 0, 0);
            grid->addWidget(range.min, 0, 1);
            grid->addWidget(new QLabel("Maximum Value", box), 1, 0);
            grid->addWidget(range.max, 1, 1);
            // The extra widget was made without a parent; from here on the box owns and deletes
            // it.
            extra->setParent(box);
            grid->addWidget(extra, 2, 0, 1, 2);
            auto* button = new QPushButton("Activate", box);
            button->setObjectName(QString("ctrl%1").arg(buttonId));
            grid->addWidget(button, 3, 1);
            // Each button reads the fields of both groups, not just its own, so a bad number in
            // the other group brings up the message too. The call is made even then, with the kept
            // value in place of the refused one.
            connect(button, &QPushButton::clicked, this, [this, call] {
                ReadFields();
                call();
                ShowFields();
            });
            layout->addWidget(box);
        };
        on_ = new QCheckBox("On");
        on_->setObjectName("ctrl230");
        // The arguments go in the order lower value, upper value, state.
        group("Activate LEDs", activate_, on_, 231, [this] {
            Variant a[3] = {Variant::Double(activate_.low), Variant::Double(activate_.high),
                            Variant::Boolean(isOn_ != 0)};
            control_->Invoke(dispidActivate, DISPATCH_METHOD, a, nullptr);
        });
        colour_ = new QComboBox;
        colour_->setObjectName("ctrl236");
        colour_->addItems({"Green", "Yellow", "Red"});
        group("Set LED Colors", colours_, colour_, 234, [this] {
            // Stands in the same order as the list's entries, because the list position picks the
            // code: "Red" is position 2 and sends kLedRed. A new colour must be added to both at
            // the same place.
            const std::int16_t codes[] = {kLedGreen, kLedYellow, kLedRed};
            Variant a[3] = {Variant::Double(colours_.low), Variant::Double(colours_.high),
                            Variant::Short(codes[colourChoice_])};
            control_->Invoke(dispidSetColor, DISPATCH_METHOD, a, nullptr);
        });
        layout->addStretch(1);
        ShowFields();
    }

private:
    // The ids are set where the range is declared and the edits by the group builder. The numbers
    // low and high are the last accepted ones, which the method calls use.
    struct Range {
        int minId, maxId;
        QLineEdit* min = nullptr;
        QLineEdit* max = nullptr;
        double low = 0.0, high = 0.0;
    };

    // Takes over the fields that hold a finite number and leaves the members of the others alone.
    // The message is given once, after all fields are read, however many were refused.
    void ReadFields()
    {
        // Keeps the first refused field in reading order, so that with two bad fields the cursor
        // goes to the earlier one.
        QLineEdit* refused = nullptr;
        auto read = [&refused](QLineEdit* edit, double& member) {
            bool ok = false;
            const double v = edit->text().toDouble(&ok);
            if (ok && std::isfinite(v))
                member = v;
            else if (!refused)
                refused = edit;
        };
        read(activate_.min, activate_.low);
        read(activate_.max, activate_.high);
        isOn_ = on_->isChecked() ? 1 : 0;
        read(colours_.min, colours_.low);
        read(colours_.max, colours_.high);
        // A list without a selection answers -1, which would index before the colour codes; it
        // counts as the first entry.
        colourChoice_ = std::max(colour_->currentIndex(), 0);
        if (refused) {
            refused->setFocus();
            refused->selectAll();
            QMessageBox box(QMessageBox::Warning, QString(), "Please enter a number.", QMessageBox::Ok, this);
            box.exec();
        }
    }

    // Writes the members back in normal form: "1e2" turns into "100", and a refused text is
    // replaced by the last accepted number.
    void ShowFields()
    {
        for (const Range* r : {&activate_, &colours_}) {
            r->min->setText(QString::number(r->low, 'g', 15));
            r->max->setText(QString::number(r->high, 'g', 15));
        }
        on_->setChecked(isOn_ != 0);
        colour_->setCurrentIndex(colourChoice_);
    }

    IDispatch* control_;
    Range activate_{227, 229};
    Range colours_{228, 232};
    QCheckBox* on_ = nullptr;
    QComboBox* colour_ = nullptr;
    int isOn_ = 0;
    int colourChoice_ = 0;
};

// The Demo page (dialog 200): registered, offered to no container, and without fields.
class CLEDPropPage : public QWidget {
public:
    explicit CLEDPropPage(QWidget* parent) : QWidget(parent) { setObjectName("LEDPropPage"); }
};

// Maps a dialog number to a new page: 200 gives the empty page, 201 to 206 a page working on the
// control, any other number null. The parent, when given, owns the page. Field ids are unique
// within a page only: 243 occurs on both 204 and 206.
QWidget* MakePage(int dialog, IDispatch* control, QWidget* parent)
{
    using K = FieldKind;
    switch (dialog) {
    case 200:
        return new CLEDPropPage(parent);
    case 201:
        return new LedPage(control, {{210, K::Double, "Maximum Value", dispidMaximumValue},
                                     {201, K::Double, "Base Value", dispidBaseValue},
                                     {211, K::Double, "Minimum Value", dispidMinimumValue}}, parent);
    case 202:
        return new LedPage(control, {{212, K::Short, "Number Of Leds", dispidNumbersOfLeds},
                                     {209, K::Double, "Logarithmic Referance", dispidLogarithmicReferance},
                                     {225, K::Double, "Value", dispidValue},
                                     {226, K::Double, "Value Decay Target", dispidValueDecayTarget},
                                     {203, K::Check, "Dynamic Number of LEDs", dispidDynamicNumberOfLeds}}, parent);
    case 203:
        return new LedPage(control, {{219, K::Check, "Show Load Indicators", dispidShowLoadIndicators},
                                     {220, K::Check, "Show Overload Indicator", dispidShowOverloadIndicator},
                                     {223, K::Check, "Show Underload Indicator", dispidShowUnderloadIndicator},
                                     {213, K::Check, "Overload Indicator", dispidOverloadIndicator},
                                     {224, K::Check, "Underload Indicator", dispidUnderloadIndicator},
                                     {208, K::Check, "Load Indicators Clickable", dispidLoadIndicatorsClickable}}, parent);
    // The two lists must stay next to each other and first, as the constructor puts them in one
    // shared pair of rows; "Left" fills column 1 and "Right" column 2.
    case 204:
        return new LedPage(control,
                           {{240, K::Choice, "Left", dispidLeftTicMarkControlType},
                            {243, K::Choice, "Right", dispidRightTicMarkControlType},
                            {205, K::Short, "Left Number Of Tic Marks", dispidLeftNumberOfTicMarks},
                            {214, K::Short, "Right Number Of Tic Marks", dispidRightNumberOfTicMarks},
                            {207, K::Double, "Left Tic Mark Step Value", dispidLeftTicMarkStepValue},
                            {217, K::Double, "Right Tic Mark Step Value", dispidRightTicMarkStepValue},
                            {222, K::Check, "Show Tic Marks", dispidShowTicMarks},
                            {218, K::Check, "Show Left Tic Marks", dispidShowLeftTicMarks},
                            {221, K::Check, "Show Right Tic Marks", dispidShowRightTicMarks}},
                           parent);
    case 205: return new LedFunctionsPage(control, parent);
    // The last argument turns off reading at paint, so this page takes the control's values when
    // it is built, when it is shown and after a change of its own.
    case 206:
        return new LedPage(control,
                           {{244, K::Check, "Show Left Caption", dispidShowLeftCaption},
                            {243, K::Check, "Show Right Caption", dispidShowRightCaption},
                            {245, K::Text, "Left Caption Text", dispidLeftCaption},
                            {246, K::Text, "Right Caption Text", dispidRightCaption}},
                           parent, false);
    default: return nullptr;
    }
}

} // namespace

QWidget* CreateLedPropertyPage(int dialog, IDispatch* control, QWidget* parent) { return MakePage(dialog, control, parent); }

// Blocks until the sheet is closed and returns QDialog's result, 1 for OK and 0 for Cancel. The
// pages hold the bare control pointer, so the caller must keep the control alive during the call.
int ShowLedPropertyPages(IDispatch* control, QWidget* parent)
{
    QDialog sheet(parent);
    sheet.setWindowTitle("LED Control Properties");
    sheet.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    tabs->setObjectName("pages");
    // The tabs follow the order of the offered list, not that of the page table; a table entry
    // that is not offered gets no tab.
    for (const Guid& id : LedOfferedPages())
        for (const LedPageInfo& page : LedPages())
            if (page.clsid == id) tabs->addTab(MakePage(page.dialog, control, tabs), page.caption);
    layout->addWidget(tabs);
    // The sheet opens wide enough for its whole tab row.
    FitTabRow(*tabs, sheet, layout->contentsMargins().left() + layout->contentsMargins().right());
    // Each change is applied at once: OK and Cancel both close the sheet.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    return sheet.exec();
}
