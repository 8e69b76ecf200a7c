/*
 * Shows a single borderless picture with the product's texts over its owner until a timer, a key
 * or a mouse press ends it. ShowSplashScreen makes the instance and keeps it in s_pSplashWnd;
 * Create gathers the texts, decodes the bitmap and starts the timer through OnCreate. An event
 * filter on the owner keeps the splash centred above it. The timer and the presses both end in
 * HideSplashScreen, whose close() deletes the window. The enabling flag starts out false, so
 * EnableSplashScreen(true) has to come first.
 */
#include "app/ui/splash_wnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <cstring>

#include "app/splash_bitmap.h"
#include "app/version_info.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"

namespace {
constexpr unsigned kSplashTimer = 1;
constexpr int kSplashMilliseconds = 7500;
} // namespace

CSplashWnd::CSplashWnd(QWidget* parent) : platform::Window(parent)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // close() deletes the object, so an instance has to be made with new, as ShowSplashScreen
    // does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("SplashWnd");
}

CSplashWnd::~CSplashWnd()
{
    // Covers a splash deleted without HideSplashScreen, such as after a failed Create or together
    // with its parent.
    if (s_pSplashWnd == this)
        s_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable)
{
    s_bShowSplashWnd = enable;
}
bool CSplashWnd::IsSplashEnabled()
{
    return s_bShowSplashWnd;
}
CSplashWnd* CSplashWnd::Current()
{
    return s_pSplashWnd;
}

std::string CSplashWnd::BitmapPath()
{
    // The help file's path with everything from its last "." replaced by ".BMP".
    QFileInfo program(QString::fromStdString(ProgramFilePath()));
    // completeBaseName drops only the last suffix: "Tool.v2.exe" gives "Tool.v2.HLP" here and
    // "Tool.v2.BMP" below.
    QString helpPath = program.absolutePath() + "/" + program.completeBaseName() + ".HLP";
    QString wanted = helpPath.left(helpPath.lastIndexOf('.')) + ".BMP";
    if (QFileInfo::exists(wanted))
        return wanted.toStdString();
    // Names given in capitals match files of any letter case.
    QFileInfo info(wanted);
    // Matters on file systems that tell letter case apart. With no match the wanted name is
    // returned anyway, and opening it in Create fails.
    for (const QFileInfo& f : QDir(info.absolutePath()).entryInfoList(QDir::Files))
        if (f.fileName().compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return f.absoluteFilePath().toStdString();
    return wanted.toStdString();
}

void CSplashWnd::ShowSplashScreen(QWidget* parent)
{
    if (!s_bShowSplashWnd || s_pSplashWnd)
        return;
    auto* splash = new CSplashWnd(parent);
    s_pSplashWnd = splash;
    // On failure the destructor clears s_pSplashWnd again, so a later call can try once more.
    if (!splash->Create(parent)) {
        delete splash;
        return;
    }
    // Paints at once instead of waiting for the event loop, which may not be running yet during
    // start-up.
    splash->repaint();
}

// Each failure returns before show(), so a splash without a usable picture is never seen.
bool CSplashWnd::Create(QWidget* parent)
{
    const std::string title = kProductTitle;
    const auto typ = title.find("Typ");
    // A title "Abc Typ 12" is split into "Abc", its trailing blank removed below, and "Typ 12".
    // Without "Typ" the whole title is the product name and the type line stays empty.
    m_strProductName = title.substr(0, typ == std::string::npos ? title.size() : typ);
    while (!m_strProductName.empty() && m_strProductName.back() == ' ')
        m_strProductName.pop_back();
    m_strTypeText = typ == std::string::npos ? std::string() : title.substr(typ);
    std::string description, version;
    ReadVersionResource({}, description, version);
    m_strVersionText = "Version " + version;
    for (int i = 0; i < 4; ++i)
        m_strNotice[i] = platform::ResourceString(143 + i);

    QFile file(QString::fromStdString(BitmapPath()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A splash picture is small; a larger file is no splash picture.
    if (file.size() > 64 * 1024 * 1024)
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    auto bmp = ParseSplashBitmap(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!bmp)
        return false;
    m_image = QImage(bmp->width, bmp->height, QImage::Format_Indexed8);
    QList<QRgb> table;
    // The alpha byte is forced to opaque, since Qt would treat a palette entry with alpha 0 as
    // transparent.
    for (std::uint32_t c : bmp->colors)
        table << (0xFF000000u | c);
    m_image.setColorTable(table);
    // Stored rows are padded to a multiple of four bytes: a width of 321 takes (321 + 3) & ~3 =
    // 324.
    const std::size_t stride = (static_cast<std::size_t>(bmp->width) + 3) & ~std::size_t(3);
    for (int y = 0; y < bmp->height; ++y) {
        // A bottom-up bitmap stores its lowest row first, so with a height of 100 the top line, y
        // = 0, comes from row 99.
        int row = bmp->bottomUp ? bmp->height - 1 - y : y;
        std::memcpy(m_image.scanLine(y), bmp->bits.data() + stride * static_cast<std::size_t>(row),
                    static_cast<std::size_t>(bmp->width));
    }
    resize(bmp->width, bmp->height);
    // The place of a splash without an owner; with one, OnCreate centres it. The size has to be
    // set before that, because centring uses width() and height().
    move(0, 0);
    if (OnCreate() == -1)
        return false;
    show();
    raise();
    return true;
}

void CSplashWnd::CentreOverOwner()
{
    if (QWidget* owner = parentWidget()) {
        QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget()) {
        if (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize)
            CentreOverOwner();
        // An owned window lies above its owner: whenever a window manager brings the owner up
        // (showing it, activating it), the splash comes up over it again.
        if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate ||
            e->type() == QEvent::ZOrderChange || e->type() == QEvent::ActivationChange)
            raise();
    }
    return platform::Window::eventFilter(watched, e);
}

int CSplashWnd::OnCreate()
{
    CentreOverOwner();
    // Qt drops the filter by itself when either object is destroyed, so it is not removed by hand.
    if (QWidget* owner = parentWidget())
        owner->installEventFilter(this);
    SetTimer(kSplashTimer, kSplashMilliseconds);
    return 0;
}

void CSplashWnd::OnTimer(unsigned id)
{
    if (id == kSplashTimer)
        HideSplashScreen();
}

void CSplashWnd::HideSplashScreen()
{
    KillTimer(kSplashTimer);
    // Cleared before close(), since Qt deletes a closed window later, from the event loop; until
    // then a further press would reach a splash that is already closing.
    if (s_pSplashWnd == this)
        s_pSplashWnd = nullptr;
    if (auto* main = platform::MdiFrameWnd::Main())
        main->update();
    close(); // deletes the window (and lets the program end when it was the last one)
}

// True tells the caller that the press ended the splash; without a splash the answer is false for
// each message.
bool CSplashWnd::PreTranslateAppMessage(unsigned message)
{
    if (!s_pSplashWnd)
        return false;
    switch (message) {
    case platform::WM_KEYDOWN:
    case platform::WM_SYSKEYDOWN:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
    case platform::WM_NCLBUTTONDOWN:
    case platform::WM_NCRBUTTONDOWN:
    case platform::WM_NCMBUTTONDOWN:
        s_pSplashWnd->HideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    struct Line {
        const std::string* text;
        int points, x, y;
    };
    const Line lines[] = {{&m_strProductName, 14, 23, 80}, {&m_strTypeText, 11, 23, 105},
                          {&m_strVersionText, 8, 24, 125}, {&m_strNotice[0], 8, 225, 252},
                          {&m_strNotice[1], 6, 225, 268},  {&m_strNotice[2], 6, 225, 280},
                          {&m_strNotice[3], 6, 225, 292}};
    for (const Line& line : lines) {
        QFont font("Arial");
        font.setBold(true);
        font.setPointSize(line.points);
        p.setFont(font);
        // Coordinates are the text's top-left corner.
        QFontMetrics fm(font);
        // drawText takes the baseline, so the ascent is added: with an ascent of 18, the product
        // name at y 80 gets its baseline at 98.
        p.drawText(line.x, line.y + fm.ascent(), QString::fromStdString(*line.text));
    }
}
