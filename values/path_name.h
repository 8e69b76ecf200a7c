// A path taken apart into drive, directory, file name and extension ("\" and "/" both separate).
#pragma once

#include <string>

class CPathName {
public:
    // The path of the program's own executable.
    CPathName();
    explicit CPathName(const std::string& path);

    // Drive and directory ("C:\data\").
    std::string GetDirectory() const { return m_drive + m_directory; }
    // File name and extension ("run1.txt").
    std::string GetFileName() const { return m_fileName + m_extension; }

    const std::string& GetPath() const { return m_path; }
    const std::string& GetDrive() const { return m_drive; }
    const std::string& GetDirectoryPart() const { return m_directory; }
    const std::string& GetFileNamePart() const { return m_fileName; }
    const std::string& GetExtension() const { return m_extension; }

private:
    void Split();

    std::string m_path;
    std::string m_drive;
    std::string m_directory;
    std::string m_fileName;
    std::string m_extension; // with its leading "."
};
