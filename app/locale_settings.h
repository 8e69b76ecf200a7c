// The program-wide notation for times, dates and decimal numbers (read once at start-up from the
// user's locale) lives with the platform services.
#pragma once

#include "platform/locale_settings.h"
