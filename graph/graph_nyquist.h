// The Nyquist graph: the complex values of the active item drawn as a trace in the complex plane. So
// far it is created with its display document, named and stored; it draws nothing yet.
#pragma once

#include "graph/graph.h"

class CGraphNyquist : public CGraph {
    DECLARE_ARCHIVE_SERIAL(CGraphNyquist)
public:
    CGraphNyquist() = default;
    explicit CGraphNyquist(CDisplayDoc* doc) : CGraph(doc) {}

    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    void GetName(std::string& name) const override { name = "Nyquist"; }
    // True for the data kinds 0, 1 and 2 only.
    bool ReservedTrueA(std::int32_t kind) const override { return kind >= 0 && kind <= 2; }
};
