#include "views/ui/meas_coll_prop_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "values/ui/time_exchange.h"

CMeasCollPropPage::CMeasCollPropPage(unsigned captionId) : CZRPropertyPage(0, captionId) {}

bool CMeasCollPropPage::OnInitDialog()
{
    if (!m_bFormBuilt) {
        m_bFormBuilt = true;
        auto* form = new QFormLayout(this);
        int id = kFirstControlId;
        for (const Field& field : Fields()) {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(!field.editable);
            edit->setObjectName(field.name);
            form->addRow(QString::fromLatin1(field.name), edit);
            AddControl(id++, edit);
        }
        AddExtraRows(*form);
    }
    return CZRPropertyPage::OnInitDialog();
}

void CMeasCollPropPage::DoDataExchange(platform::DataExchange& dx)
{
    CZRPropertyPage::DoDataExchange(dx);
    int id = kFirstControlId;
    for (const Field& field : Fields()) {
        const int control = id++;
        if (dx.m_bSaveAndValidate && !field.editable)
            continue;
        platform::DDX_Text(dx, control, *field.text);
    }
    ExchangeExtra(dx);
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage1::Fields()
{
    return {{"m_strInstrument", &m_strInstrument, false}, {"m_strApplication", &m_strApplication, false},
            {"m_strLocation", &m_strLocation, true},      {"m_strOperator", &m_strOperator, true},
            {"m_strSiteName", &m_strSiteName, true},      {"m_strKeywords", &m_strKeywords, true}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage2::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},   {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},   {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},   {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}, {"m_str12", &m_str12, false},
            {"m_str13", &m_str13, false}, {"m_str14", &m_str14, false}, {"m_str15", &m_str15, false},
            {"m_str16", &m_str16, false}, {"m_str17", &m_str17, false}, {"m_str18", &m_str18, false},
            {"m_str19", &m_str19, false}, {"m_str20", &m_str20, false}, {"m_str21", &m_str21, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage3::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},  {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},  {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},  {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage4::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, true},  {"m_str6", &m_str6, true},
            {"m_str7", &m_str7, false}, {"m_str8", &m_str8, false}, {"m_str9", &m_str9, false}};
}

namespace {
constexpr int kCalibrationTimeId = 1100;
}

void CMeasCollPropPage4::AddExtraRows(QFormLayout& form)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName("m_calibrationTime");
    form.addRow("m_calibrationTime", edit);
    AddControl(kCalibrationTimeId, edit);
}

void CMeasCollPropPage4::ExchangeExtra(platform::DataExchange& dx)
{
    DDX_ZRTime(dx, kCalibrationTimeId, m_calibrationTime, true);
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage5::Fields()
{
    return {{"m_str1", &m_str1, false},
            {"m_str2", &m_str2, false},
            {"m_strReferenceRatio", &m_strReferenceRatio, false},
            {"m_str4", &m_str4, false},
            {"m_strReferenceTime", &m_strReferenceTime, false},
            {"m_strReferenceLabel", &m_strReferenceLabel, false}};
}

void CMeasCollPropPage5::AddExtraRows(QFormLayout& form)
{
    auto* present = new QCheckBox(this);
    present->setChecked(m_nReferencePresent != 0);
    present->setEnabled(false);
    form.addRow("m_nReferencePresent", present);
    auto* list = new QPlainTextEdit(this);
    list->setReadOnly(true);
    QString text;
    for (const CicCheck& check : m_checks)
        text += QString::fromStdString(check.time.Format("%x %X", 0) + "\t" + check.value) + "\n";
    list->setPlainText(text);
    form.addRow("m_checks", list);
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage6::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},   {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},   {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},   {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}, {"m_str12", &m_str12, false},
            {"m_str13", &m_str13, false}, {"m_str14", &m_str14, false}};
}

void CMeasCollPropPage6::AddExtraRows(QFormLayout& form)
{
    auto* background = new QCheckBox(this);
    background->setChecked(m_bBackground != 0);
    background->setEnabled(false);
    form.addRow("m_bBackground", background);
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage7::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},   {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},   {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},   {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}, {"m_str12", &m_str12, false},
            {"m_str13", &m_str13, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage8::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, false}, {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false}, {"m_str8", &m_str8, false}, {"m_str9", &m_str9, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage9::Fields()
{
    return {{"m_str1", &m_str1, false},
            {"m_str2", &m_str2, false},
            {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},
            {"m_str5", &m_str5, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage10::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},  {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},  {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},  {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage12::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, false}, {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage13::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},  {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},  {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},  {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage14::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, false}, {"m_str6", &m_str6, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage15::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, false}, {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage20::Fields()
{
    return {{"m_str1", &m_str1, false},   {"m_str2", &m_str2, false},   {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false},   {"m_str5", &m_str5, false},   {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false},   {"m_str8", &m_str8, false},   {"m_str9", &m_str9, false},
            {"m_str10", &m_str10, false}, {"m_str11", &m_str11, false}, {"m_str12", &m_str12, false},
            {"m_str13", &m_str13, false}, {"m_str14", &m_str14, false}, {"m_str15", &m_str15, false}};
}

std::vector<CMeasCollPropPage::Field> CMeasCollPropPage303::Fields()
{
    return {{"m_str1", &m_str1, false}, {"m_str2", &m_str2, false}, {"m_str3", &m_str3, false},
            {"m_str4", &m_str4, false}, {"m_str5", &m_str5, false}, {"m_str6", &m_str6, false},
            {"m_str7", &m_str7, false}, {"m_str8", &m_str8, false}, {"m_str9", &m_str9, false}};
}
