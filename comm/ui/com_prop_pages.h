// The serial-port pages of the Instrument Setup sheet, one per instrument, and the modem and dial-up
// sites pages (the least the shell needs: the pages and the fields their settings records fill).
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/property_sheet.h"

class CCOMPropPage : public platform::PropertyPage {
public:
    explicit CCOMPropPage(const char* instrument);
    std::int32_t m_nPort = 0; // 0-based port index
    std::int32_t m_nRate = 0; // position in the rate table
    std::int32_t m_bAutostart = 0;
};

#define PHONARA_COM_PAGE(cls, name)                                                                          \
    class cls : public CCOMPropPage {                                                                        \
    public:                                                                                                  \
        cls() : CCOMPropPage(name) {}                                                                        \
    };
PHONARA_COM_PAGE(CCOM6104PropPage, "6104")
PHONARA_COM_PAGE(CCOM6105PropPage, "6105")
PHONARA_COM_PAGE(CCOM6117PropPage, "6117")
PHONARA_COM_PAGE(CCOM6118PropPage, "6118")
PHONARA_COM_PAGE(CCOM6119PropPage, "6119")
PHONARA_COM_PAGE(CCOM6193PropPage, "6193")
PHONARA_COM_PAGE(CCOM6150PropPage, "6150")
PHONARA_COM_PAGE(CCOM8310PropPage, "8310")
PHONARA_COM_PAGE(CCOM8322PropPage, "8322")
PHONARA_COM_PAGE(CCOM8323PropPage, "8323")
#undef PHONARA_COM_PAGE

class CModemPropPage : public CCOMPropPage {
public:
    CModemPropPage() : CCOMPropPage("Modem") {}
    std::string m_strInit, m_strDial, m_strModem;
};

class CSitePropPage : public platform::PropertyPage {
public:
    CSitePropPage() { setWindowTitle("Sites"); }
};
