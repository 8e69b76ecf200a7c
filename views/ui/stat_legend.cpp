/*
 * Lets the user pick two colours by putting colour combo boxes in place of the plain ones and
 * exchanging the chosen indexes.
 */
#include "views/ui/stat_legend.h"

#include "platform/qt/color_combo.h"

CStatLegend::CStatLegend() : platform::PropertyPage(370) {}

CStatLegend::~CStatLegend() = default;

bool CStatLegend::OnInitDialog()
{
    // The described combo boxes become colour combo boxes in the same place.
    for (int id : {1355, 1356}) {
        QWidget* plain = GetDlgItem(id);
        if (!plain || dynamic_cast<CColorCombo*>(plain))
            continue;
        auto* combo = new CColorCombo(plain->parentWidget());
        combo->setGeometry(plain->geometry());
        combo->setObjectName(plain->objectName());
        combo->AddStandardColors();
        combo->show();
        AddControl(id, combo);
        // deleteLater frees the plain box only once control returns to the event loop, so it is
        // hidden at once to keep it from showing beside its replacement.
        plain->hide();
        plain->deleteLater();
    }
    return platform::PropertyPage::OnInitDialog();
}

void CStatLegend::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1209, m_bSaveAsDefault);
    platform::DDX_CBIndex(dx, 1355, m_nCumulativeColor);
    platform::DDX_CBIndex(dx, 1356, m_nLevelColor);
}
