#include "sound/ui/sound_recorder.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/main_app.h"

CSoundRecorder::CSoundRecorder(QWidget* parent) : platform::Dialog(0, parent)
{
    setWindowTitle("Sound Recorder");
}

bool CSoundRecorder::OnInitDialog()
{
    m_bWriteLog = GetMainApp().GetProfileInt("Debug", "SndRec", 0, true, false);
    if (!layout()) {
        auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
        QObject::connect(box, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
        (new QVBoxLayout(this))->addWidget(box);
    }
    return platform::Dialog::OnInitDialog();
}
