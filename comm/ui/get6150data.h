// The RS-232 transfer wizard: the instrument page, the 6150 transfer and backup pages, and empty
// pages for the instruments whose roads are added later. The sheet owns the port (in its session),
// the results and a private download folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/analyser6150.h"
#include "platform/serial_port.h"
#include "platform/qt/property_sheet.h"

#include <QTreeWidget>

class QPaintEvent;
class CGet6150data;

// The transfer pages' file list: a report list of several columns, several items selectable.
class CListCtrlEx : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
};

// Where Next of the instrument page leads for an instrument other than the 6150: a page's template
// id, or -1 to stay. Filled by the instruments' roads as they are added.
using InstrumentRoad = std::function<int(CGet6150data& sheet)>;
void SetInstrumentRoad(int model, InstrumentRoad road);
// The page made for a sheet in place of one of its empty pages (named by its title: "6118", "6105",
// ...). A road's page hands its files on through the sheet's m_strFileList.
using InstrumentPageFactory = std::function<std::unique_ptr<platform::PropertyPage>(CGet6150data& sheet)>;
void SetInstrumentPage(const std::string& title, InstrumentPageFactory factory);
// Called when the instrument page's choice becomes this model (the page's opening included).
using InstrumentChosen = std::function<void(CGet6150data& sheet)>;
void SetInstrumentChosen(int model, InstrumentChosen chosen);

// Runs the Instrument Setup sheet for the instrument page's choice (the settings records live in the
// shell, which installs this at start-up). ost: the -ÖST entry of the 6118.
using InstrumentSetupRunner = std::function<void(int model, bool dialUp, bool ost)>;
void SetInstrumentSetupRunner(InstrumentSetupRunner runner);
// Runs what SetInstrumentSetupRunner installed (nothing when none is).
void RunInstrumentSetup(int model, bool dialUp, bool ost);

class CGet6150dataPage1 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage1(CGet6150data* sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    void OnInstrumentChanged();
    void OnModemClicked();
    void OnSetup();
    void FillSiteList();
    // The connections of Next, on the sheet's port (they block: run them as transfer work). The
    // 6150's answers its measurement path, the 6118's "OK"; either "FAIL" after its message.
    std::string Connect6150(bool dialUp);
    std::string Connect6118(bool dialUp);
    // The model of the chosen entry (0 none), and whether it is the -ÖST entry.
    int m_nModel = 0;
    bool m_bOst = false;
    int m_bDialUp = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The check box, the site choice and the instruction as the dial-up choice has them.
    void ShowDialUpChoice(bool clicked = false);
    // What choosing the instrument does beyond this page (a dose meter's port opened and woken).
    void RunChosenHook(int model);
    CGet6150data* m_pSheet;
};

class CGet6150dataPage2 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage2(CGet6150data* sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    void OnCancel() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // Changes to and lists the current folder; false when the analyser did not answer.
    bool ListDirectory();
    // The analyser's commands on the sheet's port (they block: run them as transfer work). A query's
    // answer line (up to a line feed or "#"), or "FAIL".
    std::string QueryInstrument(const std::string& command);
    // A file command: 1 when a text line or a good data block (stored at localPath) answered it, else 0.
    int SendFileCommand(const std::string& command, const std::filesystem::path& localPath);
    // Deletes an analyser folder with its files; folder is its path followed by a closing quote.
    void DeleteInstrumentDir(const std::string& folder);
    void OnSelChangeDirectory();
    void OnUpOneLevel();
    // A double click on a row: a plain folder is opened (listed).
    void OnDblClkFileList(int row);
    // A click on a row: a plain folder is never tagged.
    void OnClickFileList(int row);
    void SwitchMedium();

    std::string m_strFileList;
    std::string m_strCurrentDir;
    int RemoveAfterTransfer = 0;
    bool m_bInternalDisk = true;
    std::string m_strInternalPath = "C:\\", m_strCardPath = "A:\\";
    std::vector<comm6150::ListItem> m_items;
    CListCtrlEx* m_list = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A folder that could not be listed from a handler: message 679 and the wizard ends cancelled.
    void ListOrEnd();
    CGet6150data* m_pSheet;
};

class CGet6150dataPage10 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage10(CGet6150data* sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnModemClicked();
    void OnSetup();
    void OnChangeDirectory();
    void FillSiteList();
    void ShowInstructions();
    // The connection of Next (as the instrument page's).
    std::string Connect6150(bool dialUp);

    int m_bDialUp = 0;
    std::string m_strPCDir;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

class CGet6150data : public platform::PropertySheet {
public:
    explicit CGet6150data(QWidget* parent = nullptr, int startPage = 0);
    ~CGet6150data() override;

    // Runs the wizard: OK (or finish) with the file list and download folder, else cancel.
    int DoModal() override;
    // Copies the modem's settings (name, init and dial strings, port, rate) into m_session.modem, as
    // the dial-up steps do before they dial.
    void LoadModemSettings();

    // 1: starts on the backup page and copies the analyser's files into a folder the user chose.
    std::int32_t m_bBackupMode = 0;
    std::string m_strFileList;
    std::filesystem::path m_downloadDir;
    std::string m_strCaption;
    C6150Session m_session;

    CGet6150dataPage1 m_page1{this};
    CGet6150dataPage2 m_page2{this};
    CGet6150dataPage10 m_page10{this};
    // The dose meters' port (8322, 8323), replaced at each of their steps.
    std::unique_ptr<RS232> m_pDosePort;

private:
    std::vector<std::unique_ptr<platform::PropertyPage>> m_emptyPages;
    std::filesystem::path m_privateFolder;
};
