// Lines of the universal file format: the caller composes every line (dataset delimiters, headers,
// values) and passes it to WriteText, which writes it at once followed by CR LF. The other cell
// operations write nothing, except that a special level (WriteLevel) is written as its display text.
#pragma once

#include <string>

#include "app/export_to.h"

class CUFFFile : public CExportTo {
public:
    explicit CUFFFile(const std::string& name = {});

    bool Open(const std::string& fileName, platform::FileException& error) override;
    void WriteText(const std::string& text) override;
    void WriteDouble(double, int) override {}
    void WriteInt(std::int32_t) override {}
    void WriteHeader(const std::string&) override {}
    void WriteTime(const CZRTime&) override {}
    void WriteDate(const CZRTime&) override {}
    bool EndRow() override { return true; }

private:
    std::string m_strLine;
};
