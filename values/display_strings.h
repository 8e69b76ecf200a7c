// The common display strings every part of the program has at hand.
#pragma once

#include <string>

extern const std::string strNoNumber;     // "---.-"
extern const std::string strNotAvailable; // "N.A."
extern const std::string strMinusMark;    // "(-)"
extern const std::string strPlusMark;     // "(+)"
extern const std::string strNoLevel;      // "---": no value, not defined, invalid
extern const std::string strOverLevel;    // "+++": over range
extern const std::string strBelowTenth;   // "<0.1"
extern const std::string strText100;
extern const std::string strText101;
extern const std::string strText102;
extern const std::string strText103;
extern const std::string strText104;
extern const std::string strText105;
extern const std::string strText106;
