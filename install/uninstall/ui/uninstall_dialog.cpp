/*
 * Shows the uninstaller's confirmation dialog and message boxes with Qt widgets. Confirm builds a
 * dialog for a template number, stores the prompt in m_text and runs it modally; the prompt
 * reaches its label only when the dialog is shown, so it must be set before exec. Labels and
 * buttons sit at fixed pixel positions, and the icon and side picture are painted in code rather
 * than loaded.
 */
#include "install/uninstall/ui/uninstall_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "platform/qt/qt_prompts.h"

namespace install {

namespace {

// The texts of one language, as UTF-8 literals. A null button is not created, and leave is null
// when body already says how to exit.
struct Template {
    const char* caption;
    const char* buttons[3];
    const char* welcome;
    const char* body;
    const char* leave;
};

// Only 103 and 104 have their own texts; any other id, 105 and 106 included, gets the English
// ones.
Template TemplateOf(int id)
{
    if (id == 103)
        return {"Deinstallierfunktion von Zerant.",
                {"Nächste >", "Abbrechen", "< Zurück"},
                "Willkommen bei der Deinstallierfunktion von Zerant.",
                "Deinstallieren entfernt sämtliche Dateien und Programmsymbole/-gruppen/-ordner, die durch die "
                "Anwendung installiert wurden.\n\nKlicken Sie 'Nähste' an, um den Deinstalliervorgang zu starten.",
                "Wenn Sie diese Funktion verlassen wollen, ohne etwas zu entfernen, klicken Sie 'Abbrechen'."};
    if (id == 104)
        return {"Utilitaire Désinstallation Zerant.",
                {"Continuer", "Annuler", nullptr},
                "Utilitaire Désinstallation Zerant.",
                "L’utilitaire Désinstallation retire tous les fichiers et icônes/groupes/dossiers de programme "
                "installés par l’application.\n\nCliquez sur Continuer pour lancer la procédure de désinstallation.",
                "Pour quitter cet utilitaire sans rien retirer, cliquez sur Annuler."};
    return {"Zerant Un-install",
            {"Next >", "Cancel", "< Back"},
            "Welcome to the Zerant Uninstall utility.",
            "Uninstall removes all files and program icons/groups/folders installed by the application\n\nClick on "
            "Next to start the uninstallation process.\n\nIf you want to exit this utility without removing "
            "anything, click Cancel.",
            nullptr};
}

// The parent owns the label. A nonzero id becomes its object name, by which showEvent finds label
// 1009; 0 leaves it unnamed.
QLabel* Static(QWidget* parent, int id, const QString& text, QRect place)
{
    auto* label = new QLabel(text, parent);
    if (id)
        label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Icon 128: the uninstaller's program icon, a red square with a white bar.
QIcon ProgramIcon()
{
    QIcon icon;
    // The bar scales with the size: 8 by 2 pixels at (4, 7) for 16, 16 by 4 at (8, 14) for 32.
    for (int size : {16, 32}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(192, 0, 0));
        QPainter p(&image);
        p.fillRect(QRect(size / 4, size * 7 / 16, size / 2, size / 8), Qt::white);
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

CUninstallDlg::CUninstallDlg(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_icon(ProgramIcon())
{
    Template t = TemplateOf(templateId);
    setObjectName(QString::number(templateId));
    setWindowTitle(QString::fromUtf8(t.caption));
    setFixedSize(477, 358);
    Static(this, 0, QString::fromUtf8(t.welcome), QRect(178, 15, 285, 36));
    Static(this, 1009, QString(), QRect(178, 56, 285, 40));
    // With a leave text the body must end at 250, above that label's top at 254; without one it
    // may run down to 300.
    Static(this, 0, QString::fromUtf8(t.body), QRect(178, 100, 285, t.leave ? 150 : 200));
    if (t.leave)
        Static(this, 0, QString::fromUtf8(t.leave), QRect(178, 254, 285, 50));
    // Buttons are placed from the right edge inwards, 84 wide with gaps of 6: Cancel at 375, Next
    // at 285, Back at 195. A missing button is skipped before x moves, so it leaves no hole.
    int x = 477 - 12;
    for (int i : {1, 0, 2}) {
        // Cancel right, then Next, then Back, as a wizard shows them.
        int index = i == 1 ? 1 : i == 0 ? 0 : 2;
        if (!t.buttons[index])
            continue;
        auto* button = new QPushButton(QString::fromUtf8(t.buttons[index]), this);
        button->setObjectName(QString::number(index + 1));
        x -= 90;
        button->setGeometry(x, 316, 84, 28);
        if (index == 0) {
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
        } else if (index == 1) {
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        }
        // "< Back" stays enabled and does nothing: the dialog is its wizard's only page.
    }
}

void CUninstallDlg::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // only the program's own show fills in the text and icon.
    if (!event->spontaneous()) {
        findChild<QLabel*>("1009")->setText(m_text);
        setWindowIcon(m_icon);
    }
    QDialog::showEvent(event);
}

void CUninstallDlg::paintEvent(QPaintEvent* event)
{
    // Picture 129: the uninstaller's 148 × 264 side picture.
    QImage image(148, 264, QImage::Format_RGB32);
    QPainter pic(&image);
    for (int y = 0; y < 264; ++y) {
        // Integer steps from 255 in the top row down to 96 in the last: 263 * 160 / 264 is 159.
        int shade = 255 - y * 160 / 264;
        pic.setPen(QColor(shade, 0, 0));
        pic.drawLine(0, y, 147, y);
    }
    pic.setPen(Qt::white);
    pic.setFont(QFont("Sans", 14, QFont::Bold));
    pic.drawText(QRect(0, 20, 148, 40), Qt::AlignCenter, "Zerant");
    pic.end();
    {
        // The inner scope ends this painter before the base class handles the event, as only one
        // painter may be active on a widget at a time.
        QPainter p(this);
        p.drawImage(15, 15, image);
    }
    QDialog::paintEvent(event);
}

int QtUninstallUi::MessageBox(const std::string& text, unsigned style)
{
    platform::QtPrompts prompts;
    return prompts.MessageBox(text, "Zerant Uninstall", style);
}

// Blocks until the dialog closes. Only Next gives true; Cancel, Escape and closing the window all
// count as a refusal.
bool QtUninstallUi::Confirm(int templateId, const std::string& text)
{
    CUninstallDlg dialog(templateId);
    dialog.m_text = QString::fromStdString(text);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace install
