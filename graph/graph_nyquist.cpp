#include "graph/graph_nyquist.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraphNyquist, CGraph, 1)

std::unique_ptr<CGraph> CGraphNyquist::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphNyquist>(doc);
}
