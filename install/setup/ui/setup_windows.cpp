/*
 * Draws the setup's windows with Qt and runs them for the setup code. QtSetupUi owns the
 * background, copy and status windows and builds the language, wizard and finish dialogs anew for
 * each call, with the background as parent. The wizard's pages write their answers straight into
 * the caller's WizardState. Outside the modal dialogs no event loop runs, so windows shown during
 * the work are painted by explicit repaints and by handling events in short waits.
 */
#include "install/setup/ui/setup_windows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "install/common/install_records.h"
#include "install/setup/setup_checks.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qt_prompts.h"

namespace install {

namespace {

const char* const kCaption = "Zerant Setup";

// Picks one of five UTF-8 texts. A language number other than the four named here gets the English
// one, so no caller has to check the number first.
QString Text(int language, const char* english, const char* french, const char* german, const char* italian,
             const char* spanish)
{
    switch (language) {
    case kFrench:
        return QString::fromUtf8(french);
    case kGerman:
        return QString::fromUtf8(german);
    case kItalian:
        return QString::fromUtf8(italian);
    case kSpanish:
        return QString::fromUtf8(spanish);
    default:
        return QString::fromUtf8(english);
    }
}

// The parent owns the label, so callers keep the pointer only when they change the text later. An
// id of 0 leaves the label without an object name.
QLabel* Static(QWidget* parent, int id, const QString& text, QRect place, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    if (id)
        label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Raster operations of the pictures: MERGEPAINT (not source, or destination) and SRCAND.
void Combine(QImage& target, const QImage& picture, QPoint at, bool mergePaint)
{
    // Pixels that fall outside the target are passed over, so a picture may hang over an edge
    // without an invalid pixel access.
    for (int y = 0; y < picture.height(); ++y) {
        int ty = at.y() + y;
        if (ty < 0 || ty >= target.height())
            continue;
        for (int x = 0; x < picture.width(); ++x) {
            int tx = at.x() + x;
            if (tx < 0 || tx >= target.width())
                continue;
            QRgb s = picture.pixel(x, y), d = target.pixel(tx, ty);
            // White in the picture leaves the target as it is in both operations. The logo's ink
            // (0, 0, 64) merged onto pure blue gives (255, 255, 191) or (0, 0, 255), which is
            // white; with the AND it stays dark.
            QRgb r = mergePaint ? (~s | d) : (s & d);
            // The operations run over the alpha bits too, so the pixel is made opaque again.
            target.setPixel(tx, ty, 0xFF000000u | (r & 0xFFFFFFu));
        }
    }
}

// A help request: the setup's help, else the help text.
void AskHelp(const std::function<void()>& help)
{
    // An empty function is a valid value here and selects the built-in text, so the dialogs can
    // pass on what they were given without testing it.
    if (help)
        help();
    else
        platform::QtPrompts().MessageBox(SetupHelpText(), kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace

// Draws the picture afresh on each call and keeps no copy. 130 and 152 are the logo in full and
// about half size; any other number gives the tall side picture, green for 132 and blue otherwise.
// The text needs a running QApplication for its fonts.
QImage SetupBitmap(int id)
{
    if (id == 130 || id == 152) {
        // The logo: dark letters on white (combined so that the white leaves the background).
        QSize size = id == 130 ? QSize(338, 69) : QSize(169, 35);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        QFont font("Sans", id == 130 ? 30 : 15, QFont::Bold);
        p.setFont(font);
        p.setPen(QColor(0, 0, 64));
        p.drawText(image.rect(), Qt::AlignCenter, "Zerant");
        return image;
    }
    QImage image(148, 264, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 264; ++y) {
        // Multiplying before dividing keeps the integer steps fine: the shade falls from 255 in
        // row 0 to 255 - 159 = 96 in row 263.
        int shade = 255 - y * 160 / 264;
        p.setPen(id == 132 ? QColor(0, shade, 0) : QColor(0, 0, shade));
        p.drawLine(0, y, 147, y);
    }
    p.setPen(Qt::white);
    p.setFont(QFont("Sans", 14, QFont::Bold));
    p.drawText(QRect(0, 20, 148, 40), Qt::AlignCenter, "Zerant");
    p.setFont(QFont("Sans", 9));
    p.drawText(QRect(0, 220, 148, 30), Qt::AlignCenter, id == 132 ? "Ready" : "Setup");
    return image;
}

QImage RenderSetupBackground(QSize size, bool gradient)
{
    int w = size.width(), h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    if (gradient) {
        // The height is split into 256 bands as a fraction, so that rounding spreads over the
        // whole window. At height 600 a band is 2.34 rows: the first covers rows 0 and 1, the
        // second rows 2 and 3.
        float band = float(h) * (1.0f / 256.0f);
        for (int i = 0; i < 256; ++i) {
            // Each band ends where the next begins, computed from the same product, so no row is
            // left unpainted. Below 256 rows some bands are empty and draw nothing.
            int top = int(float(i) * band), bottom = int(float(i + 1) * band);
            p.fillRect(QRect(QPoint(0, top), QPoint(w + 1, bottom - 1)), QColor(0, 0, 255 - i));
        }
        // The painter is ended first because Combine changes the pixels of the same image
        // directly.
        p.end();
        Combine(image, SetupBitmap(130), QPoint(0, 0), true);
        return image;
    }
    p.fillRect(image.rect(), QColor(192, 220, 192));
    // The stripe is a 32nd of the height and sits above a strip of e rows that holds the logo. At
    // 800 by 600, d is 18, e is 37 and f is 170: black fills rows 545 to 562 up to column 629, red
    // goes on from column 630, and the small logo starts at (630, 563).
    int d = int(float(h) * 0.03125f);
    bool wide = w >= 900;
    int e = wide ? 75 : 37, f = wide ? 340 : 170;
    // A QRect made from two points includes both corners, hence the - 1 at the right and bottom
    // edges.
    p.fillRect(QRect(QPoint(0, h - d - e), QPoint(w - f - 1, h - e - 1)), Qt::black);
    p.fillRect(QRect(QPoint(w - f, h - d - e), QPoint(w - 1, h - e - 1)), QColor(192, 0, 0));
    p.end();
    Combine(image, SetupBitmap(wide ? 130 : 152), QPoint(w - f, h - e), false);
    return image;
}

// Without a Qt parent this is a top-level window of its own; the setup's other dialogs are made as
// its children.
CBackgroundWnd::CBackgroundWnd(bool gradient) : QWidget(nullptr, Qt::FramelessWindowHint), m_gradient(gradient)
{
    setObjectName("129");
    setWindowTitle(kCaption);
}

void CBackgroundWnd::Create()
{
    // Takes the whole primary screen, panels included. Qt may report no screen at all, and then a
    // fixed size stands in.
    QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 800, 600);
    setGeometry(screen);
    show();
}

void CBackgroundWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Rendered from the current size on each paint, so a change of size needs no cached picture
    // thrown away.
    p.drawImage(0, 0, RenderSetupBackground(size(), m_gradient));
}

// The texts start at x = 178, clear of the side picture, which covers 15 to 162. The labels belong
// to the dialog and are kept as plain pointers for the two setters; their first texts are
// placeholders until SetLabels and SetTexts are called.
CCopyProgressDlg::CCopyProgressDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("132");
    setWindowTitle(kCaption);
    setFixedSize(450, 328);
    m_from = Static(this, 1006, "Now copying from", QRect(178, 20, 255, 18));
    m_source = Static(this, 1009, "", QRect(178, 40, 255, 48));
    m_to = Static(this, 1007, "To", QRect(178, 96, 255, 18));
    m_destination = Static(this, 1010, "", QRect(178, 116, 255, 48));
    m_percent = Static(this, 1011, "0 %", QRect(178, 180, 255, 18));
    m_frame = new QFrame(this);
    m_frame->setObjectName("1012");
    m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame->setGeometry(178, 206, 255, 26);
}

void CCopyProgressDlg::SetLabels(const QString& from, const QString& to)
{
    m_from->setText(from);
    m_to->setText(to);
}

// Changing the labels does not redraw the bar, which is painted on the dialog itself. The caller
// has to repaint the dialog afterwards, as UpdateCopyDialog does.
void CCopyProgressDlg::SetTexts(const QString& source, const QString& destination, const QString& percent)
{
    m_source->setText(source);
    m_destination->setText(destination);
    m_percent->setText(percent);
}

void CCopyProgressDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The percentage is read back from the label, so the number shown and the length of the bar
    // cannot differ. "57%" gives 57, and the first text "0 %" gives 0.
    int percent = PercentOfText(m_percent->text().toStdString());
    if (percent == 0) {
        p.drawImage(15, 15, SetupBitmap(131));
        return;
    }
    QRect frame = m_frame->geometry();
    // BarRect counts its right and bottom edges as one past the last pixel, while QRect::right()
    // names the last pixel itself. The edges are therefore built from the width, 178 + 255 = 433,
    // and 1 is taken off again for the fill.
    BarRect bar = CopyBarRect({frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
                              percent);
    p.fillRect(QRect(QPoint(bar.left, bar.top), QPoint(bar.right - 1, bar.bottom - 1)), QColor(0, 0, 192));
}

// Has no button and waits for nothing: it is shown without a loop of its own and taken away by
// CloseStatus or CloseBackground.
CStatusDlg::CStatusDlg(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName("134");
    setWindowTitle(kCaption);
    setFixedSize(363, 67);
    auto* icon = new QLabel(this);
    icon->setObjectName("135");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setGeometry(12, 17, 32, 32);
    Static(this, 1016, text, QRect(56, 8, 296, 52));
}

// The help function is kept for F1 and may be empty. OK is the default button, so Enter closes the
// dialog too.
CFinishDlg::CFinishDlg(const QString& text, QWidget* parent, std::function<void()> help)
    : QDialog(parent), m_help(std::move(help))
{
    setObjectName("139");
    setWindowTitle(kCaption);
    setFixedSize(449, 340);
    Static(this, 1014, text, QRect(178, 20, 256, 250));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setGeometry(344, 296, 90, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CFinishDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // Painted on the dialog's own surface, left of the text, so no child widget covers it.
    p.drawImage(15, 15, SetupBitmap(132));
}

void CFinishDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 is used up here. Other keys must reach QDialog, which closes on Escape and presses the
    // default button on Enter.
    if (event->key() == Qt::Key_F1)
        AskHelp(m_help);
    else
        QDialog::keyPressEvent(event);
}

CLanguageDlg::CLanguageDlg(QWidget* parent, std::function<void()> help) : QDialog(parent), m_help(std::move(help))
{
    setObjectName("150");
    setWindowTitle(kCaption);
    setFixedSize(230, 137);
    auto* icon = new QLabel(this);
    icon->setObjectName("151");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setGeometry(12, 12, 32, 32);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"English", "Français", "Deutsch", "Italiana", "Español"};
    // The object name carries the choice: Index subtracts 1021 from it, so "Deutsch" at i = 2 is
    // named 1023 and comes back as 2. The base number and the order of the names must change
    // together with Index and its callers.
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(names[i]), this);
        button->setObjectName(QString::number(1021 + i));
        button->setGeometry(60, 10 + i * 22, 120, 20);
        group->addButton(button, i);
    }
    // One button is checked from the start, so OK without a click means English.
    group->button(0)->setChecked(true);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setGeometry(150, 100, 70, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CLanguageDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        AskHelp(m_help);
    else
        QDialog::keyPressEvent(event);
}

// Meaningful after exec has returned. A dialog closed by Escape or by its frame gives 0 even when
// another button was checked, so a cancel cannot be told from a choice of English.
int CLanguageDlg::Index() const
{
    if (result() != QDialog::Accepted)
        return 0;
    for (auto* button : findChildren<QRadioButton*>())
        if (button->isChecked())
            return button->objectName().toInt() - 1021;
    return 0;
}

namespace {

// Shared base of the three pages: it adds the side picture to the page's normal painting. Pages
// place their controls from x = 178 on to stay clear of it.
class PicturePage : public QWizardPage {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWizardPage::paintEvent(event);
        QPainter p(this);
        p.drawImage(15, 15, SetupBitmap(131));
    }
};

class CInfoPage1 : public PicturePage {
public:
    // The texts are made once, here, so the state's language and program name have to be set
    // before the wizard is built; later changes do not reach the labels.
    CInfoPage1(const WizardState& state)
    {
        setObjectName("104");
        int l = state.language;
        QString a = QString::fromStdString(state.appName);
        // The sentence is joined from two parts around the program's name, so the blanks at the
        // inner ends of the parts belong to the text.
        Static(this, 1000,
               Text(l, "Welcome to the Zerant Setup Program. This program will install ",
                    "Bonjour! Ce Programme d’Installation Zerant va vous permettre d’installer l’Utilitaire ",
                    "Willkommen beim Zerant-Setup-Programm. Dieses Programm installiert ",
                    "Benvenuti al programma di setup della Zerant.  Questo programma istalla il ",
                    "Bienvenido al programa Zerant Setup. Este programa instalará ") +
                   a +
                   Text(l, " on your computer.", " sur votre ordinateur.", " auf Ihrem Rechner.",
                        " sul vostro computer", " en su ordenador"),
               QRect(178, 15, 260, 80));
        Static(this, 1006,
               Text(l,
                    "It is strongly recommended that you exit all other Windows programs and restart Windows "
                    "before running this Setup Program.",
                    "Avant de lancer le Programme d’Installation, nous vous conseillons vivement de quitter "
                    "toutes les autres applications Windows en cours.",
                    "Es ist sehr ratsam, alle anderen Windows-Programme zu verlassen, bevor Sie dieses "
                    "Setup-Programm starten.",
                    "Si raccomanda di chiudere tutti gli altri programmi Windows prima di istallare questo "
                    "programma di setup.",
                    "Se recomienda muy especialmente que salga de todos los programas de Windows antes de "
                    "ejecutar este Programa de Setup."),
               QRect(178, 100, 260, 80));
        Static(this, 1007, "", QRect(178, 185, 260, 20));
        Static(this, 1008, "", QRect(178, 210, 260, 20));
    }
};

class CInfoPage2 : public PicturePage {
public:
    // Keeps references to the state and the ui, which have to outlive the page. The browse
    // function is copied into the button's handler instead.
    CInfoPage2(WizardState& state, InstallerUi& ui, std::function<std::string(const std::string&)> browse)
        : m_state(state), m_ui(ui)
    {
        setObjectName("105");
        int l = state.language;
        QString a = QString::fromStdString(state.appName);
        Static(this, 1001,
               Text(l, "Setup will install ", "Le Programme d’Installation va installer ", "Setup wird ",
                    "Il setup istallerá il ", "Setup instalará ") +
                   a +
                   Text(l, " in the following directory.",
                        " dans le répertoire désigné dans la boîte de saisie ci-dessous.",
                        " in folgendem Verzeichnis installieren.", " nella seguente directory",
                        " en el siguiente directorio."),
               QRect(178, 10, 260, 40));
        Static(this, 1022,
               Text(l,
                    "To install in this directory, click next.\n\nTo install in a different directory, enter the "
                    "name of the directory in the input box.\n\nYou can choose not to install by clicking Cancel "
                    "to exit setup.",
                    "Pour procéder à l’installation dans ce répertoire, cliquer sur le bouton \"Suivant\".\n\n"
                    "Pour procéder à l’installation dans un autre répertoire, entrer le nom du nouveau répertoire "
                    "dans la boîte de saisie.\n\nVous pouvez annuler la procédure et quitter le Programme "
                    "d’Installation en cliquant sur \"Annuler\".",
                    "Um in diesem Verzeichnis zu installieren, klicken Sie \"Weiter\"\n\nUm in einem anderen "
                    "Verzeichnis zu installieren, schreiben Sie dessen Namen in das Eingabefeld.\n\nMit "
                    "\"Abbrechen\" können Sie Setup verlassen, ohne zu installieren.",
                    "Per l’istallazione in questa directory, premete Avanti.\n\nPer l’istallazione su un’altra "
                    "directory, scrivete il nome della directory nella finestra di dialogo.\n\nPotete scegliere "
                    "di non istallare il setup premendo il pulsante Annulla.",
                    "Para instalar en su directorio, pulse Seguir.\n\nPara instalar en un directorio diferente, "
                    "teclee el nombre del directorio en la ventana de entrada.\n\nUsted puede elegir no instalar "
                    "pulsando Cancelar para salir de Setup."),
               QRect(178, 52, 260, 130));
        auto* box = new QGroupBox(Text(l, "Destination Directory", "Répertoire destinataire", "Zielverzeichnis",
                                       "Directory di destinazione", "Directorio de destino"),
                                  this);
        box->setObjectName("1023");
        box->setGeometry(178, 190, 260, 62);
        m_edit = new QLineEdit(QString::fromStdString(state.directory), this);
        m_edit->setObjectName("1002");
        m_edit->setGeometry(186, 214, 160, 26);
        // The limit also holds for text set by the program, so a longer path from the state or
        // from browse is cut to 255 characters.
        m_edit->setMaxLength(255);
        auto* button = new QPushButton(
            Text(l, "Browse...", "Survol...", "Blättern...", "Foglia...", "Navegar..."), this);
        button->setObjectName("1003");
        button->setGeometry(352, 214, 80, 26);
        connect(button, &QPushButton::clicked, this, [this, browse] {
            // The answer replaces the field without a check; the path is tested when the user
            // presses Next. A browse function reports a cancel by returning the text it was given,
            // which leaves the field as it was.
            if (browse)
                m_edit->setText(QString::fromStdString(browse(m_edit->text().left(255).toStdString())));
        });
    }
    // QWizard calls this before it leaves the page forwards, and false keeps the user here.
    // AcceptDestination has shown the message by then, so nothing more is said.
    bool validatePage() override
    {
        std::string directory = m_edit->text().toStdString();
        if (!AcceptDestination(m_ui, m_state.language, directory, m_state.driveExists))
            return false;
        // Stored after the check alone, so the state never takes over a refused path from this
        // page.
        m_state.directory = directory;
        return true;
    }

private:
    WizardState& m_state;
    InstallerUi& m_ui;
    QLineEdit* m_edit;
};

class CInfoPage3 : public PicturePage {
public:
    // Holds a reference to the state like the page before it, and writes the group back when the
    // wizard finishes.
    explicit CInfoPage3(WizardState& state) : m_state(state)
    {
        setObjectName("106");
        int l = state.language;
        Static(this, 1024,
               Text(l,
                    "Setup will add program icons to the Program Group listed below.\nYou may type a new name, or "
                    "select one from the list.\nClick Finish to start the installation.",
                    "Le Programme d’Installation va ajouter des icônes au Groupe de Programmes listé ci-dessous.\n"
                    "Vous pouvez taper un nouveau nom ou en sélectionner un sur la liste.\nPour continuer, cliquer "
                    "sur le bouton \"Suivant\".",
                    "Setup wird Programmsymbole zur unten aufgeführten Programmgruppe hinzufügen.\nSie können "
                    "einen neuen Namen schreiben oder einen aus der Liste wählen.\nKlicken Sie \"Weiter\", um die "
                    "Installation fortzusetzen. ",
                    "Il setup aggiungerá un’icona al gruppo di programmi qui di seguito descritto.\nVoi potete "
                    "dare un nuovo nome oppure selezionarne uno dalla lista.\nPremere il pulsante Fine per "
                    "continuare.",
                    "Setup sumará iconos del programa al Grupo de Programas abajo listado.\nUsted ha de teclear un "
                    "nombre nuevo o seleccionar uno de la lista.\nPulse Terminar para Continuar."),
               QRect(178, 8, 260, 90));
        Static(this, 1025,
               Text(l, "Program Group:", "Groupe de Programmes", "Programmgruppe:", "Gruppo programmi:",
                    "Grupo de Programas:"),
               QRect(178, 100, 260, 18));
        m_edit = new QLineEdit(QString::fromStdString(state.group), this);
        m_edit->setObjectName("1004");
        m_edit->setGeometry(178, 120, 260, 26);
        Static(this, 1026,
               Text(l, "Exsisting Groups:", "Groupes existants", "Vorhandene Gruppen:", "Gruppi esistenti:",
                    "Grupos existentes:"),
               QRect(178, 152, 260, 18));
        m_list = new QListWidget(this);
        m_list->setObjectName("1005");
        m_list->setGeometry(178, 172, 260, 84);
        // The list is just a help for typing: the group used is the text of the edit field, and
        // selecting an entry with a single click changes nothing.
        for (const auto& name : SplitGroupList(state.groupList))
            m_list->addItem(QString::fromStdString(name));
        // A double click copies the entry into the field, where it can still be edited.
        connect(m_list, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { m_edit->setText(item->text()); });
    }
    bool validatePage() override
    {
        // Taken as typed, without trimming or a test, so an empty group name reaches the caller
        // too.
        m_state.group = m_edit->text().toStdString();
        return true;
    }

private:
    WizardState& m_state;
    QLineEdit* m_edit;
    QListWidget* m_list;
};

} // namespace

// The wizard and its pages work on the caller's state and ui by reference, so both must live until
// it is destroyed. The caller's browse function ends up in the second page's button.
CInfoWizard::CInfoWizard(WizardState& state, InstallerUi& ui, std::function<std::string(const std::string&)> browse,
                         QWidget* parent)
    : QWizard(parent), m_state(state), m_ui(ui)
{
    setObjectName("wizard");
    setWindowTitle("Wizard");
    setWizardStyle(QWizard::ClassicStyle);
    // Keeps the Back button in view on the first page, where QWizard disables it, so the row of
    // buttons looks the same on all pages.
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setButtonText(QWizard::BackButton, "< Back");
    setButtonText(QWizard::NextButton, "Next >");
    setButtonText(QWizard::FinishButton, "Finish");
    setButtonText(QWizard::CancelButton, "Cancel");
    button(QWizard::BackButton)->setObjectName("back");
    button(QWizard::NextButton)->setObjectName("next");
    button(QWizard::FinishButton)->setObjectName("finish");
    button(QWizard::CancelButton)->setObjectName("cancel");
    // The wizard takes ownership of the pages. The order of these calls is the order of the pages,
    // and QWizard puts Finish on the last one.
    addPage(new CInfoPage1(state));
    addPage(new CInfoPage2(state, ui, std::move(browse)));
    addPage(new CInfoPage3(state));
    setFixedSize(470, 340);
}

namespace {

// OK on a folder's name goes into that folder, and the file name is "0.1" again.
class FolderChooser : public platform::FileDialog {
public:
    using platform::FileDialog::FileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        // Returning without the base class's accept keeps the dialog open after the change of
        // folder. The name is put back here as well, because QFileDialog reports directoryEntered
        // for folders the user enters and not for setDirectory.
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
            setDirectory(chosen.first());
            selectFile("0.1");
            return;
        }
        platform::FileDialog::accept();
    }
};

} // namespace

// The chooser has a Qt parent and is also owned by the returned pointer, so the caller must let it
// go before the parent is destroyed.
std::unique_ptr<QFileDialog> MakeFolderChooser(int language, const QString& start, QWidget* parent,
                                               std::function<void()> help)
{
    auto chooser = std::make_unique<FolderChooser>(
        parent, Text(language, "Select Directory", "Répertoire/unité ", "Datei wählen", "Scrivete il drive (path) ",
                     "Entre el lector (vía de datos) "),
        start);
    // A save-type chooser holding the file name "0.1": OK gives that name in the folder the user went
    // to, whose path up to its last separator is the folder chosen. It has no read-only box.
    chooser->setAcceptMode(QFileDialog::AcceptSave);
    // This mode accepts a name that does not exist yet, which the fixed name needs. Where such a
    // file does exist, the option below avoids a question about replacing it.
    chooser->setFileMode(QFileDialog::AnyFile);
    chooser->setOption(QFileDialog::DontConfirmOverwrite);
    // The desktop's own chooser would speak the desktop's language.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->selectFile("0.1");
    // The name stays "0.1" in every folder gone to.
    QFileDialog* dialog = chooser.get();
    // The dialog is also the connection's context, so the handler and its pointer end with it.
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog] { dialog->selectFile("0.1"); });
    chooser->setLabelText(QFileDialog::Accept, "OK");
    chooser->setLabelText(QFileDialog::Reject,
                          Text(language, "Cancel", "&Annuler", "Abbrechen", "&Annulla", "&Cancelar"));
    // The button box is found only in the dialog Qt builds itself, so the native dialog has to be
    // switched off before this search. Without a box the Help button is left out and the chooser
    // still works.
    if (auto* box = chooser->findChild<QDialogButtonBox*>()) {
        QPushButton* button = box->addButton("&Help", QDialogButtonBox::HelpRole);
        button->setObjectName("1038");
        QObject::connect(button, &QPushButton::clicked, chooser.get(), [help = std::move(help)] { AskHelp(help); });
    }
    return chooser;
}

void CInfoWizard::keyPressEvent(QKeyEvent* event)
{
    // The text goes through the ui's own message box, so another InstallerUi can answer it.
    // Returning here keeps F1 from the base class.
    if (event->key() == Qt::Key_F1) {
        if (m_state.help)
            m_state.help();
        else
            m_ui.MessageBox(SetupHelpText(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    QWizard::keyPressEvent(event);
}

// Blocks until the wizard closes. On false the state may already hold a directory accepted on the
// second page, so the caller should use the answers only after true.
bool CInfoWizard::Run()
{
    return exec() == QDialog::Accepted;
}

namespace {

// Handles the window system's events (not the user's input) for a while of the current clock, so that
// windows shown meanwhile are exposed and painted; until done() says so when it is given.
void HandleWindowEvents(std::uint32_t milliseconds, const std::function<bool()>& done = {})
{
    platform::Clock& clock = platform::CurrentClock();
    const std::uint32_t begun = clock.TickCount();
    for (;;) {
        // Events are handled before the time is looked at, so even a wait of 0 milliseconds gives
        // the windows one round.
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (done && done())
            return;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        std::uint32_t passed = clock.TickCount() - begun;
        if (passed >= milliseconds)
            return;
        // Short sleeps keep the windows painted during the wait, and the last one is cut to the
        // time left: after 1495 of 1500 milliseconds it is 5.
        clock.Sleep(std::min<std::uint32_t>(10, milliseconds - passed));
    }
}

// Shows a modeless window and paints it as soon as the window system has it on the screen (a paint
// before that is lost).
void ShowAndPaint(QWidget* window)
{
    window->show();
    // Waits at most a second, then goes on even if the window was never exposed, so a slow window
    // system cannot hang the setup. The handle is tested because a widget has none until its
    // native window is made.
    HandleWindowEvents(1000, [window] {
        return window->testAttribute(Qt::WA_Mapped) && window->windowHandle() && window->windowHandle()->isExposed();
    });
    window->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QtSetupUi::QtSetupUi() = default;
QtSetupUi::~QtSetupUi() = default;

void QtSetupUi::ShowBackground(bool gradient)
{
    // Replacing a background destroys the old one with its children, so no copy or status dialog
    // may be open at this point.
    m_background = std::make_unique<CBackgroundWnd>(gradient);
    m_background->Create();
    QApplication::processEvents();
}

void QtSetupUi::RepaintBackground()
{
    if (m_background)
        m_background->repaint();
}

void QtSetupUi::CloseBackground()
{
    // The two dialogs are children of the background and have owners of their own here. They must
    // go first: destroying the background would delete them, and their pointers would then delete
    // them a second time.
    m_copy.reset();
    m_status.reset();
    m_background.reset();
}

int QtSetupUi::ChooseLanguage()
{
    // The dialog lives for this call alone. Without a background its parent is null, and it opens
    // as a window of its own.
    CLanguageDlg dialog(m_background.get(), m_help);
    dialog.exec();
    return dialog.Index();
}

bool QtSetupUi::RunWizard(WizardState& state)
{
    // The state's own browse function comes first. Otherwise the folder chooser is used, and a
    // cancel there hands back the typed text so that the page's field does not change.
    auto browse = state.browse ? state.browse : [this, help = state.help](const std::string& typed) {
        return ChooseDirectory(typed, help).value_or(typed);
    };
    CInfoWizard wizard(state, *this, browse, m_background.get());
    return wizard.Run();
}

std::optional<std::string> QtSetupUi::ChooseDirectory(const std::string& start, const std::function<void()>& help)
{
    // chooseFolder is set from outside, as the program's main does. While it is empty, each
    // request counts as cancelled.
    return chooseFolder ? chooseFolder(start, help) : std::nullopt;
}

void QtSetupUi::ShowFinish(const std::string& text)
{
    CFinishDlg dialog(QString::fromStdString(text), m_background.get(), m_help);
    dialog.exec();
}

bool QtSetupUi::IsCopyDialogOpen()
{
    return m_copy != nullptr;
}

void QtSetupUi::ShowCopyDialog()
{
    // Clears what an earlier window left on the background before the dialog covers part of it.
    RepaintBackground();
    m_copy = std::make_unique<CCopyProgressDlg>(m_background.get());
    int l = m_language;
    m_copy->SetLabels(Text(l, "Now copying from", "Copie des fichiers en cours, de", "Kopiere jetzt von",
                           "Adesso copia da ", "Ahora copiando de"),
                      Text(l, "to", "vers", "nach", "A", "A"));
    // Starts from a defined state, so the first paint shows no bar.
    m_copy->SetTexts("", "", "0%");
    ShowAndPaint(m_copy.get());
}

void QtSetupUi::UpdateCopyDialog(const std::string& source, const std::string& destination,
                                 const std::string& percent)
{
    if (!m_copy)
        return;
    m_copy->SetTexts(QString::fromStdString(source), QString::fromStdString(destination),
                     QString::fromStdString(percent));
    // Painted at once, because the copying holds the thread and would leave a queued paint
    // waiting. The events handled next include the user's input.
    m_copy->repaint();
    QApplication::processEvents();
}

void QtSetupUi::CloseCopyDialog()
{
    int l = m_language;
    // Goes through the normal update, so the last picture has the full bar and the closing words.
    // Without an open dialog the update does nothing, but the wait still takes place.
    UpdateCopyDialog(Text(l, "All done...", "Bien terminé...", "Alles ausgeführt...", "Tutto a posto...",
                          "Todo listo...")
                         .toStdString(),
                     " ", "100%");
    Wait(1500);
    m_copy.reset();
    RepaintBackground();
}

int QtSetupUi::MessageBox(const std::string& text, unsigned style)
{
    // Made for each call, so no prompt state lasts between messages; the caption is the same for
    // all of them.
    platform::QtPrompts prompts;
    return prompts.MessageBox(text, kCaption, style);
}

void QtSetupUi::Wait(int milliseconds)
{
    // The windows keep their painting (the window system's events are handled); the user's input
    // waits.
    HandleWindowEvents(static_cast<std::uint32_t>(std::max(0.0, milliseconds * waitScale)));
}

void QtSetupUi::ShowStatus(const std::string& text)
{
    // Shown and painted at once, then left on the screen for a moment before the setup goes on.
    m_status = std::make_unique<CStatusDlg>(QString::fromStdString(text), m_background.get());
    ShowAndPaint(m_status.get());
    Wait(1500);
}

void QtSetupUi::CloseStatus()
{
    // The dialog is destroyed first, so the background repaints the area it covered. Calling this
    // with no status open is harmless.
    m_status.reset();
    RepaintBackground();
}

} // namespace install
