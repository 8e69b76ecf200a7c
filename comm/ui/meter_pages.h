// The transfer wizard's pages of the hand-held meters (6118, 6105, 8310, 6117, 6119, 6104) and the
// roads that lead to them from the instrument page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "comm/meter_printout.h"
#include "comm/meter6118.h"
#include "comm/ui/get6150data.h"

class QPaintEvent;
class QListWidget;

// Installs the meters' roads and pages in the wizard (at start-up).
void RegisterMeterRoads();

// The 6118's files, tagged and fetched on Finish.
class CGet6150dataPage3 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage3(CGet6150data* sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    void OnCancel() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool ListFiles();
    // A double click selects and focuses the item under the mouse (every listed file can be tagged).
    void OnDblClkFileList(QTreeWidgetItem* item);
    // The meter's commands on the sheet's port, with its time-outs, error text and block sum (they
    // block: run them as transfer work). A query's answer line, or "FAIL".
    std::string QueryInstrument(const std::string& command);
    // A file command: 1 when a text line or a good data block (stored at localPath) answered it, else 0.
    int SendFileCommand(const std::string& command, const std::filesystem::path& localPath);

    int RemoveAfterTransfer = 0;
    std::vector<meter6118::FileRow> m_rows;
    CListCtrlEx* m_list = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

// The 6105 over a cable: logged results on Finish, overall results on Next.
class CGet6150dataPage4 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage4(CGet6150data* sheet);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 121; }
    void DoDataExchange(platform::DataExchange& dx) override;
    // Fetches the listing the command names ("PRINT L_R" or "PRINT ALL") over the cable into path: 1
    // when the file holds the result, 0 after a failure or a cancel (any message has been shown).
    int Download6105(std::string_view command, const std::filesystem::path& path);
    int m_nCategory = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

// The records of the 6105's overall results, the tagged ones kept on Finish.
class CGet6150dataPage7 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage7(CGet6150data* sheet);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardBack() override { return 350; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

// The 6105 through the modem.
class CGet6150dataPage9 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage9(CGet6150data* sheet);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardBack() override { return 121; }
    void DoDataExchange(platform::DataExchange& dx) override;
    // Fetches the logged results through the modem into path, restarting the meter's autolog when
    // asked: 1 when the file holds the result, else 0 (any message has been shown).
    int Download6105ByModem(std::string_view command, const std::filesystem::path& path, bool restartAutolog);
    int m_bRestartAutolog = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

// The 8310's dump on Finish.
class CGet6150dataPage5 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage5(CGet6150data* sheet);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardBack() override { return 121; }
    // Receives the dump into path: true when it holds a dump of the right length and check byte.
    bool Download8310(const std::filesystem::path& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};

// The records of a 6117 (template 1537) or 6119 (template 1728) printout.
class CGet6150dataPage6 : public platform::PropertyPage {
public:
    CGet6150dataPage6(CGet6150data* sheet, int model);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardBack() override { return 121; }
    std::vector<meters::Record> m_records;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string FileName() const { return m_model == 6119 ? "6119.D19" : "6117.OVL"; }
    CGet6150data* m_pSheet;
    int m_model;
};

// The records of a 6119 printout (template 1728).
class CGet6150dataPage6119 final : public CGet6150dataPage6 {
public:
    explicit CGet6150dataPage6119(CGet6150data* sheet) : CGet6150dataPage6(sheet, 6119) {}
};

// The 6104's directory, the tagged files fetched on Finish.
class CGet6150dataPage8 : public platform::PropertyPage {
public:
    explicit CGet6150dataPage8(CGet6150data* sheet);
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    int OnWizardBack() override { return 121; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGet6150data* m_pSheet;
};
