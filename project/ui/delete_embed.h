// "Delete embedded file from project": asks whether an embedded copy that nothing uses any more is
// deleted, with "Apply to all items" for the further copies of the same save.
#pragma once

#include <string>

#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "project/main_doc.h"

class CDeleteEmbed : public platform::Dialog {
public:
    static constexpr unsigned IDD = 434;
    static constexpr int IDC_FILE = 1000;
    static constexpr int IDC_APPLY_TO_ALL = 1001;
    // The end codes of the two buttons.
    static constexpr int ID_DELETE = platform::IDYES;
    static constexpr int ID_LEAVE = platform::IDNO;

    explicit CDeleteEmbed(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    // The text shown ("File :" and the name) and the check box.
    std::string m_strFile;
    int m_bApplyToAll = 0;

    // Shows the dialog for the named file: Delete or Leave, and whether for all further files. Closing
    // it otherwise leaves the file and asks again for the next one.
    static CDeleteEmbedChoice Ask(const std::string& name, QWidget* parent);
};
