// The window side of the application object: start-up, exit, opening projects, command routing.
#include <QApplication>
#include <QCursor>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <clocale>

#include "app/locale_settings.h"
#include "app/main_app.h"
#include "app/shell_registration.h"
#include "views/ui/base_split_frame.h"
#include "app/ui/opening_watch.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/main_frame.h"
#include "app/ui/print_pipeline.h"
#include "app/ui/progress_dialog.h"
#include "app/ui/splash_wnd.h"
#include "app/ui/word_pad_view.h"
#include "app/version_info.h"
#include "app/word_pad_doc.h"
#include "comm/ui/com_err.h"
#include "comm/ui/dial_status_window.h"
#include "comm/ui/dose_meter_pages.h"
#include "comm/ui/get6150data.h"
#include "graph/graph.h"
#include "graph/graph_history.h"
#include "graph/ui/selection_dialog.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "import/app_data_folders.h"
#include "import/data_capture.h"

#include "import/ui/import_windows.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "project/instrument_doc.h"
#include "project/tree_drag.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/view_panes.h"
#include "views/ui/project_window_hooks.h"
#include "views/ui/split_frames.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/tree_manager.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "surface/surface_doc.h"
#include "surface/ui/surface_frame.h"
#include "platform/qt/qt_audio_player.h"
#include "sound/ui/sound_file_path.h"
#include "sound/playback_mixer.h"
#include "views/ui/focused_view.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"

namespace {

// The graphs read their "Spectrum" settings from the user's application key, and set the cursor of the
// window under the pointer: the cross over a plot, the standard arrow elsewhere, as the measurement
// views show it. The cursor is that one window's own, never the whole program's.
void InstallGraphHooks(CMainApp& app)
{
    CGraph::ProfileHook = [&app](const char* section, const char* entry, std::int32_t def) {
        return app.GetProfileInt(section, entry, def, false, true);
    };
    CGraph::CursorHook = [](int resource) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        if (!under)
            return;
        if (resource == 144) // the plot
            under->setCursor(Qt::CrossCursor);
        else
            under->unsetCursor();
    };
}

void RemoveGraphHooks()
{
    CGraph::ProfileHook = nullptr;
    CGraph::CursorHook = nullptr;
}

// Hands every key and mouse press of the program to the application object before its window sees it.
class AppMessageFilter : public QObject {
public:
    AppMessageFilter(CMainApp& app, QObject* parent) : QObject(parent), m_app(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        unsigned message = 0;
        switch (event->type()) {
        case QEvent::KeyPress:
            message = static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier ? platform::WM_SYSKEYDOWN
                                                                                    : platform::WM_KEYDOWN;
            break;
        case QEvent::MouseButtonPress: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            message = button == Qt::RightButton    ? platform::WM_RBUTTONDOWN
                      : button == Qt::MiddleButton ? platform::WM_MBUTTONDOWN
                                                   : platform::WM_LBUTTONDOWN;
            break;
        }
        case QEvent::NonClientAreaMouseButtonPress:
            message = platform::WM_NCLBUTTONDOWN;
            break;
        default:
            break;
        }
        if (message != 0 && m_app.PreTranslateMessage(message))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    CMainApp& m_app;
};

// The filter of the started application object; removed at exit.
QPointer<AppMessageFilter> s_messageFilter;

// Forwards the main frame's commands to the application object.
class AppCommandTarget : public platform::CommandTarget {
public:
    explicit AppCommandTarget(CMainApp& app) : m_app(app) {}
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override
    {
        return m_app.OnCmdMsg(id, code, ui);
    }

private:
    CMainApp& m_app;
};

template <class Doc>
platform::MultiDocTemplate* MakeTemplate(unsigned resource, std::function<platform::MdiChildWnd*()> frame,
                                         std::function<platform::View*(QWidget*)> view)
{
    // Tree nodes attach themselves to the template of their class when they open.
    const platform::ArchiveClass* docClass = nullptr;
    if constexpr (std::is_base_of_v<CTreeItem, Doc>)
        docClass = &Doc::kClass;
    return new platform::MultiDocTemplate(
        resource, docClass, [] { return new Doc; }, std::move(frame), std::move(view));
}

// The document icon of the project files and the program's icon, in the user's icon theme folder,
// written as a file of the user's (platform/user_folders.h); left out where no folder of theirs is.
void InstallIcons(const std::filesystem::path& data)
{
    QImage icon = platform::LoadBitmapResource(128);
    if (icon.isNull() || data.empty())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !icon.scaled(32, 32).save(&buffer, "PNG"))
        return;
    platform::WriteUserFile(data / "icons" / "hicolor" / "32x32" / "apps", "phonara.png",
                            std::string_view(png.constData(), static_cast<std::size_t>(png.size())), 0644);
}

void RegisterWithDesktop(platform::MultiDocTemplate* project)
{
    using T = platform::MultiDocTemplate;
    ShellFileType type{project->GetDocString(T::filterExt), project->GetDocString(T::regFileTypeId),
                       project->GetDocString(T::regFileTypeName), "application/x-phonara-project"};
    bool failed = false;
    std::filesystem::path data = XdgDataHome();
    bool changed = RegisterShellFileTypes(data, ProgramFilePath(), type, failed);
    InstallIcons(data);
    if (changed && !failed) {
        // The desktop's caches learn of the new type, in the folders just written as the user's own;
        // missing tools are no failure.
        QProcess::startDetached("update-mime-database", {QString::fromStdString((data / "mime").string())});
        QProcess::startDetached("update-desktop-database",
                                {QString::fromStdString((data / "applications").string())});
    }
}

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

platform::CommandTarget* CMainApp::GetCommandTarget()
{
    if (!m_pCommands)
        m_pCommands = new CMainAppCommands(*this);
    return m_pCommands;
}

bool CMainApp::RouteCommand(unsigned id, int code, platform::CmdUI* ui)
{
    return GetCommandTarget()->OnCmdMsg(id, code, ui);
}

void CMainApp::GetVersionInfo(std::string& description, std::string& version) const
{
    ReadVersionResource({}, description, version);
}

bool CMainApp::StartWindows(int nCmdShow, const std::vector<std::string>& args)
{
    // 1-2. The settings live below "Zerant"; the saved placement first.
    QSize screen = CMainFrame::ScreenSize();
    LoadWindowPlacement(screen.width(), screen.height());

    // 3. No splash when started minimised or hidden; a normal start opens maximised when it was.
    m_nCmdShow = nCmdShow;
    bool splash = !(nCmdShow == platform::SW_HIDE || nCmdShow == platform::SW_SHOWMINIMIZED ||
                    nCmdShow == platform::SW_MINIMIZE || nCmdShow == platform::SW_SHOWMINNOACTIVE);
    if (splash && nCmdShow <= 10 && m_bMaximized)
        m_nCmdShow = platform::SW_SHOWMAXIMIZED;
    m_cmdInfo = CCommandLineInfo();
    m_cmdInfo.ParseCommandLine(args);
    InstallTransferBox();
    CSplashWnd::EnableSplashScreen(splash);
    delete s_messageFilter;
    if (qApp) {
        s_messageFilter = new AppMessageFilter(*this, qApp);
        qApp->installEventFilter(s_messageFilter);
    }

    // 6. The recent-file list.
    LoadRecentFileList();

    // 7. The product number that project files carry.
    g_productNumber = 0x3790;

    // 8. The five document templates.
    m_pProjectTemplate = MakeTemplate<CMainDoc>(129, {}, {});
    m_pProjectTemplate->SetContainerInfo(6);
    m_templates = {
        m_pProjectTemplate,
        MakeTemplate<CProfileDoc>(
            128, [] { return new CProfileSplitFrame; }, [](QWidget* p) { return new CHistoryView(p); }),
        MakeTemplate<CTotalDoc>(
            128, [] { return new CTotalSplitFrame; }, [](QWidget* p) { return new CProfileTextView(p); }),
        MakeTemplate<CSurfaceDoc>(
            128, [] { return new CSurfaceSplitFrame; }, [](QWidget* p) { return new CSurfaceView(p); }),
        m_pReportTemplate = MakeTemplate<CWordPadDoc>(
            128, [] { return new platform::MdiChildWnd; }, [](QWidget* p) { return new CWordPadView(p); }),
    };
    for (platform::MultiDocTemplate* tmpl : m_templates)
        platform::MultiDocTemplate::Register(tmpl);
    InstallSurfaceViewFocusHook();

    // 9. The user's locale for the C run-time, then the program's locale settings. Numbers in texts
    // and files keep the "C" rules; the user's notation comes only through the locale settings.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    ReadLocaleSettings();
    GXInit(1536, 0, 0); // the grid library: control factory, style clipboard format, window classes

    // 10. The main frame.
    auto* frame = new CMainFrame;
    m_pMainFrame = frame;
    frame->SetApplicationTarget(new AppCommandTarget(*this));
    CProfileTextView::s_offerToMainFrame = [this](unsigned id) {
        if (CMainFrame* mainFrame = GetMainFrame())
            mainFrame->OnCmdMsg(id, platform::CN_COMMAND, nullptr);
    };
    if (!frame->LoadFrame(128))
        return false;

    // 11. The project tree in the tree bar.
    m_pTreeManager = new CTreeManager;
    auto* treeWindow = new CTreeCtrlWnd; // owned by the tree bar once created in it
    if (!treeWindow->Create(0x5080000B, QRect(), frame->GetTreeBar(), 101)) {
        delete treeWindow;
        return false;
    }
    treeWindow->SetTreeManager(m_pTreeManager);
    frame->GetTreeBar()->SetTreeCtrl(treeWindow);
    InstallProjectWindowHooks();
    // A tree drag scrolls with the times of the section "windows" of the system's initialisation file.
    SetDragScrollSettingReader(
        [](const char* key) { return importfolders::ReadWinIniValue("windows", key); });
    InstallCommErrorBox(); // serial-link failures show the communication error box
    InstallDialStatusWindow(); // a dial-up shows its status window
    InstallDoseMeterPages(); // the 8322 and 8323 in the transfer wizard and the communication test
    CGraphHistory::SelectionDialogHook = RunSelectionDialog;
    InstallGraphHooks(*this);
    CInstrumentDoc::s_focusedViewKind = FocusedMeasurementViewKind;
    SetToneTextTableTest([](CInstrumentDoc& doc) { return HasToneTextReportView(&doc); });
    CDataCapture::Register();
    // The RS-232 import fetches through the transfer wizard; its private download folder lives until the
    // files are converted.
    CDataCapture::s_runTransferWizard = [](CDataCapture::Download& download) {
        auto wizard = std::make_shared<CGet6150data>(nullptr, 0);
        // A wizard ends with Finish (or OK); only a cancel means there is nothing to convert.
        if (wizard->DoModal() == platform::IDCANCEL)
            return false;
        download.folder = wizard->m_downloadDir.string();
        download.list = wizard->m_strFileList;
        download.owner = wizard;
        return true;
    };

    InstallImportWindows(); // the imports' file dialog, wizard and wait cursor
    InstallSoundFilePathDialog(); // the imports' question about attached sound recordings
    platform::InstallQtAudioPlayer(); // the views play attached sounds on the system's output
    InstallPlaybackMixer();           // ... un-muting the wave output and setting the volume
    InstallOpeningWatch(); // files handed to the desktop's opener: its answer comes to the event loop

    // Closing a modified document asks first.
    platform::Document::s_askSaveChanges = [](const std::string& title) {
        return platform::AppMessageBox("Save changes to " + title + "?",
                                       platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION);
    };

    // 12. Files dropped on the window open; the desktop learns the project file type.
    frame->setAcceptDrops(true);
    RegisterWithDesktop(m_pProjectTemplate);

    // 13. The command line.
    switch (m_cmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OpenDocumentFile(nullptr);
        break;
    case CCommandLineInfo::FilePrint:
        platform::AppMessageBox(133, platform::MB_OK);
        return false;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(m_cmdInfo.m_strFileName.c_str()))
            return false;
        break;
    case CCommandLineInfo::FilePrintTo:
        // The project's print items to the named printer without a dialog, then the program ends; its
        // exit status tells whether everything was printed.
        m_nExitCode = 1;
        if (m_cmdInfo.m_strFileName.empty())
            platform::AppMessageBox("No project was named to print.",
                                    platform::MB_OK | platform::MB_ICONEXCLAMATION);
        else if (OpenDocumentFile(m_cmdInfo.m_strFileName.c_str()) &&
                 PrintProjectTo(*this, m_cmdInfo.m_strPrinterName))
            m_nExitCode = 0;
        return false;
    case CCommandLineInfo::AppUnregister: {
        if (const std::filesystem::path data = XdgDataHome(); !data.empty()) {
            platform::RemoveUserFile(data / "applications", "phonara.desktop");
            platform::RemoveUserFile(data / "mime" / "packages", "phonara.xml");
        }
        return false;
    }
    default:
        break;
    }

    // 14. Show the main window.
    switch (m_nCmdShow) {
    case platform::SW_HIDE:
        break;
    case platform::SW_SHOWMAXIMIZED:
        frame->showMaximized();
        break;
    case platform::SW_SHOWMINIMIZED:
    case platform::SW_MINIMIZE:
    case platform::SW_SHOWMINNOACTIVE:
        frame->showMinimized();
        break;
    default:
        frame->show();
        break;
    }
    frame->UpdateToolBar();
    frame->update();

    // 16. The debug switch.
    m_bDebug = GetProfileInt("Debug", "SndRec", 0, true, false);
    return true;
}

void CMainApp::EndWithoutQuestions()
{
    if (m_pMainFrame)
        m_pMainFrame->CloseWithoutQuestions();
}

bool CMainApp::PreTranslateWindowMessage(unsigned message)
{
    // Qt's own shortcut handling stands for the framework's translation: the message goes on.
    const bool translated = false;
    CSplashWnd::PreTranslateAppMessage(message);
    return translated;
}

int CMainApp::EndWindows()
{
    delete s_messageFilter;
    SaveWindowPlacement();
    platform::Document::s_askSaveChanges = nullptr;
    RemoveProjectWindowHooks();
    SetDragScrollSettingReader(nullptr);
    CGraphHistory::SelectionDialogHook = nullptr;
    RemoveGraphHooks();
    CInstrumentDoc::s_focusedViewKind = nullptr;
    SetToneTextTableTest(nullptr);
    CDataCapture::s_runTransferWizard = nullptr;
    // The tree window lets go of the tree before the tree goes.
    if (m_pMainFrame && m_pMainFrame->GetTreeBar())
        if (auto* treeWindow = dynamic_cast<CTreeCtrlWnd*>(m_pMainFrame->GetTreeBar()->GetTreeCtrl()))
            treeWindow->SetTreeManager(nullptr);
    delete m_pTreeManager;
    m_pTreeManager = nullptr;
    if (m_pMainFrame) {
        if (CSplashWnd* splash = CSplashWnd::Current())
            delete splash;
        platform::CommandTarget* target = m_pMainFrame->GetApplicationTarget();
        m_pMainFrame->SetApplicationTarget(nullptr);
        delete m_pMainFrame;
        delete target;
        m_pMainFrame = nullptr;
    }
    for (platform::MultiDocTemplate* tmpl : m_templates) {
        tmpl->CloseAllDocuments();
        delete tmpl;
    }
    m_templates.clear();
    m_pProjectTemplate = nullptr;
    m_pReportTemplate = nullptr;
    m_pOpenProject = nullptr;
    delete m_pCommands;
    m_pCommands = nullptr;
    return 0;
}

CMainDoc* CMainApp::OpenProject(const char* pathGiven)
{
    WaitCursor wait;
    platform::MultiDocTemplate* tmpl = m_pProjectTemplate;
    if (!tmpl)
        return nullptr;
    // Every path is absolute from here on: opening changes the current folder.
    const std::string absolute = pathGiven ? platform::AbsolutePath(pathGiven) : std::string();
    const char* path = pathGiven ? absolute.c_str() : nullptr;
    // The open project is the project template's document.
    m_pOpenProject =
        tmpl->GetDocuments().empty() ? nullptr : dynamic_cast<CMainDoc*>(tmpl->GetDocuments().front());
    CMainDoc* old = m_pOpenProject;
    if (old) {
        if (path && old->GetPathName() == path)
            return old;
        if (!tmpl->SaveAllModified())
            return nullptr;
        // The open project is closed before the next one is read or created: its changes were saved
        // or given up at the question above, and its file is free for the next open.
        tmpl->CloseAllDocuments();
        m_pOpenProject = old = nullptr;
        SetOpenAttachedFileList(nullptr);
    }
    platform::Document* created = tmpl->CreateNewDocument();
    auto* doc = dynamic_cast<CMainDoc*>(created);
    if (!doc) {
        if (created)
            created->OnCloseDocument();
        platform::AppMessageBox(61700, platform::MB_OK);
        return nullptr;
    }
    if (path) {
        if (!doc->OnOpenDocument(path)) {
            // The failed document is closed; no project is open afterwards, and the title bar
            // names none.
            tmpl->CloseAllDocuments();
            m_pOpenProject = nullptr;
            SetOpenAttachedFileList(nullptr);
            if (m_pMainFrame)
                m_pMainFrame->SetProjectTitle(nullptr);
            return nullptr;
        }
        doc->SetPathName(path);
        AddToRecentFileList(path);
        m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
    } else {
        m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        tmpl->SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // A project that failed to start is not left open.
            tmpl->CloseAllDocuments();
            m_pOpenProject = nullptr;
            return nullptr;
        }
        tmpl->CountUntitled();
    }
    if (m_pMainFrame)
        m_pMainFrame->SetProjectTitle(doc->GetTitle().c_str());
    return doc;
}

// The window side of every application object of the program.
class CMainAppWindows : public CMainApp::WindowSide {
public:
    bool InitInstance(CMainApp& app, int nCmdShow, const std::vector<std::string>& args) override
    {
        return app.StartWindows(nCmdShow, args);
    }
    int ExitInstance(CMainApp& app) override { return app.EndWindows(); }
    bool PreTranslateMessage(CMainApp& app, unsigned message) override
    {
        return app.PreTranslateWindowMessage(message);
    }
    CMainDoc* OpenDocumentFile(CMainApp& app, const char* path) override { return app.OpenProject(path); }
    bool OnCmdMsg(CMainApp& app, unsigned id, int code, platform::CmdUI* ui) override
    {
        return app.RouteCommand(id, code, ui);
    }
};

void InstallMainAppWindows()
{
    static CMainAppWindows windows;
    CMainApp::SetWindowSide(&windows);
}
