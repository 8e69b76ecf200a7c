#include "project/main_doc.h"

#include <filesystem>
#include <fstream>

#include "app/main_app.h"
#include "platform/prompts.h"

bool CMainDoc::OnNewDocument()
{
    return platform::Document::OnNewDocument();
}

bool CMainDoc::OnOpenDocument(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        platform::CurrentPrompts().MessageBox("Failed to open document.", {},
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (!platform::Document::OnOpenDocument(path))
        return false;
    std::string folder = std::filesystem::path(path).parent_path().string();
    GetMainApp().WriteProfileString("Datapath", "Path", folder.c_str(), false, true);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::current_path(folder, ec);
    }
    return true;
}

bool CMainDoc::OnSaveDocument(const std::string& path)
{
    return platform::Document::OnSaveDocument(path);
}
