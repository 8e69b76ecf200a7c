// The sound-intensity surface document (the least the shell needs: the class of its template).
#pragma once

#include "platform/document.h"

class CSurfaceDoc : public platform::Document {};
