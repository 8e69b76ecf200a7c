/*
 * Passes each composed line through ExportFileText, adds the line end and writes it at once,
 * without collecting rows.
 */
#include "app/uff_file.h"

CUFFFile::CUFFFile(const std::string& name) : CExportTo(name) {}

bool CUFFFile::Open(const std::string& fileName, platform::FileException& error)
{
    return OpenFile(fileName, ExportOutputFile::TextWriteOnly, error);
}

void CUFFFile::WriteText(const std::string& text)
{
    m_strLine = ExportFileText(text);
    m_strLine += '\n';
    OutputFile().Write(m_strLine);
}
