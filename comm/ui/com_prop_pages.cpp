#include "comm/ui/com_prop_pages.h"

CCOMPropPage::CCOMPropPage(const char* instrument)
{
    setWindowTitle(instrument);
}
