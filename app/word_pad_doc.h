// The read-only rich-text report document (the least the shell needs: the class of its template).
#pragma once

#include "platform/document.h"

class CWordPadDoc : public platform::Document {};
