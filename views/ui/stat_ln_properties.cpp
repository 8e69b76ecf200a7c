#include "views/ui/stat_ln_properties.h"

CStatLnProperties::CStatLnProperties()
{
    setWindowTitle("Ln");
}
