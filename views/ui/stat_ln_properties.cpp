/*
 * Edits seven percentages, each through an edit and a pair of arrow buttons. A press ends in
 * OnSpinDelta, which reads all edits, changes one value and writes all back. MakeStatSpin also
 * serves other pages, which pass their own step function.
 */
#include "views/ui/stat_ln_properties.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

QWidget* MakeStatSpin(QWidget* parent, QWidget* edit, std::function<void(int)> step)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(delta > 0 ? "up" : "down");
        // The connection ends with the box, and the box with its parent, so whatever the step
        // function captures must live as long as the parent.
        QObject::connect(button, &QToolButton::clicked, box, [step, delta] { step(delta); });
        layout->addWidget(button);
    }
    if (edit) {
        // The geometry is relative to the edit's parent, so the box needs the same parent. An edit
        // 20 high gets a spin 15 wide; one 14 high would get 10 and is raised to 12.
        const QRect g = edit->geometry();
        box->setGeometry(g.right() + 1, g.top(), std::max(12, g.height() * 3 / 4), g.height());
    }
    box->show();
    return box;
}

CStatLnProperties::CStatLnProperties() : platform::PropertyPage(327) {}

CStatLnProperties::~CStatLnProperties() = default;

bool CStatLnProperties::OnInitDialog()
{
    for (int k = 0; k < kCount; ++k)
        if (!m_spins[k]) {
            m_spins[k] =
                MakeStatSpin(this, GetDlgItem(kEdits[k]), [this, k](int delta) { OnSpinDelta(k, delta); });
            m_spins[k]->setObjectName(QString("ctrl%1").arg(kFirstSpin + k));
        }
    return platform::PropertyPage::OnInitDialog();
}

void CStatLnProperties::DoDataExchange(platform::DataExchange& dx)
{
    for (int k = 0; k < kCount; ++k) {
        if (dx.m_bSaveAndValidate) {
            // A refused value leaves the stored one as it was.
            double value = m_dPercent[k];
            platform::DDX_Text(dx, kEdits[k], value);
            platform::DDV_MinMaxDouble(dx, value, 0.1, 99.9);
            m_dPercent[k] = value;
        } else if (k == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%1.1f", m_dPercent[0]);
            std::string value = text;
            platform::DDX_Text(dx, kEdits[0], value);
        } else {
            platform::DDX_Text(dx, kEdits[k], m_dPercent[k]);
        }
    }
}

int CStatLnProperties::OnSpinDelta(int k, int delta)
{
    if (k < 0 || k >= kCount)
        return 0;
    UpdateData(true);
    // A step may be cut short: 99.5 plus 1 gives 99.9, and a step down from there gives 98.9.
    m_dPercent[k] = std::clamp(m_dPercent[k] + delta, 0.1, 99.9);
    UpdateData(false);
    return 0;
}
