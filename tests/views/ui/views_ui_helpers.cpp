// The measurements of the headless view tests, built into the window tests too.
#include "tests/views/views_test_helpers.cpp"
