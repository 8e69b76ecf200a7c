// The worksheet and LibreOffice readers of the table-export tests, built into this test program too.
#include "tests/app/export_helpers.cpp"
