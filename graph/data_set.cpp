#include "graph/data_set.h"

void CDataSet::OnDetach(CZRTreeItem*)
{
    delete this; // the display document's list was the only owner
}
