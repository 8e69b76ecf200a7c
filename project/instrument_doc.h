// Measurement documents of the tree (the least the shell needs: the classes its templates create).
#pragma once

#include <cstdint>

#include "platform/document.h"

class CInstrumentDoc : public platform::Document {
public:
    std::int32_t GetKindCode() const { return m_nKindCode; }
    std::int32_t m_nKindCode = 0;
};

class CProfileDoc : public CInstrumentDoc {};
class CTotalDoc : public CInstrumentDoc {};
