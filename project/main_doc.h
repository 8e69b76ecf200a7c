// The project document: one open at a time, shown as the tree in the main window's tree bar.
// (The least the shell needs: create, open, path and title; the project file comes with the tree.)
#pragma once

#include <string>

#include "platform/document.h"

class CMainDoc : public platform::Document {
public:
    CMainDoc() = default;

    bool OnNewDocument() override;
    // Opens the project at path; false (with a message) when the file cannot be read. Afterwards the
    // project's folder is stored as "Datapath"/"Path" and becomes the current directory.
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
};
