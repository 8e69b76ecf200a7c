// The import wizard of the other applications' data: the application (first page), the Tabulator's
// result category (third page, only for the Tabulator) and the files in the application's data folder
// (second page). Each page shows the wizard's picture at its left.
#pragma once

#include <QListWidget>
#include <string>

#include "platform/qt/property_sheet.h"

class CImportWizard;

// A page of the wizard: it draws the picture and knows its sheet.
class CImportWizardPageBase : public platform::PropertyPage {
public:
    CImportWizardPageBase(unsigned templateId, CImportWizard* sheet)
        : PropertyPage(templateId), m_pSheet(sheet)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    CImportWizard* m_pSheet;
};

class CImportWizardPage1 : public CImportWizardPageBase {
public:
    explicit CImportWizardPage1(CImportWizard* sheet);
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    int m_nChoice = 0;
};

class CImportWizardPage3 : public CImportWizardPageBase {
public:
    explicit CImportWizardPage3(CImportWizard* sheet);
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    int m_nCategory = 0;
};

class CImportWizardPage2 : public CImportWizardPageBase {
public:
    explicit CImportWizardPage2(CImportWizard* sheet);
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    QListWidget* GetList() const;
    // The list filled from the folder's files of the extension; Finish only with files listed.
    void FillList();
    void OnBrowse();
    // The folder typed into the field is listed instead.
    void OnChangeFolder();

    std::string m_strFolder; // the folder listed, ending in '/'
    int m_nApplication = 0;
    std::string m_strExtension;
    std::string m_strFileList; // the chosen names, each followed by a tab

protected:
    // Enter in the folder field lists that folder and finishes nothing: the user has not seen its
    // files yet.
    void keyPressEvent(QKeyEvent* e) override;
};

class CImportWizard : public platform::PropertySheet {
public:
    explicit CImportWizard(QWidget* parent = nullptr);
    ~CImportWizard() override;

    // ID_WIZFINISH, or IDCANCEL when the user cancelled (nothing is handed back then).
    int DoModal() override;

    CImportWizardPage1 m_page1;
    CImportWizardPage2 m_page2;
    CImportWizardPage3 m_page3;
    int m_nApplication = 0;
    int m_nCategory = 0;
    std::string m_strFolder;
    std::string m_strFileList;
};
