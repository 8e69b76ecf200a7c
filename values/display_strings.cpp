/*
 * Defines the shared display strings once. The header's extern gives these const objects external
 * linkage, so the include must stay. Static initialisers in other source files may run earlier and
 * must not read them.
 */
#include "values/display_strings.h"

// Created in this order before the program's main code runs.
const std::string strNoNumber = "---.-";
const std::string strNotAvailable = "N.A.";
const std::string strMinusMark = "(-)";
const std::string strPlusMark = "(+)";
const std::string strNoLevel = "---";
const std::string strOverLevel = "+++";
const std::string strBelowTenth = "<0.1";
const std::string strText100 = "100";
const std::string strText101 = "101";
const std::string strText102 = "102";
const std::string strText103 = "103";
const std::string strText104 = "104";
const std::string strText105 = "105";
const std::string strText106 = "106";
